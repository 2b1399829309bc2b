#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QOffscreenSurface;
class QOpenGLContext;

// The GL context of a builder's own thread, in the device's share group: the offscreen surface it is
// current on, the device context it shares with, and a new context of its own whenever the device is
// of a newer generation than the one it was made for, or the thread let go of the last one. Every
// context is made on the main thread (Qt reads the screens there as it makes one, while monitors come
// and go) and taken by the builder thread: before a job is queued, or when the thread asks for one.
//
// Threads: setShareContext, forgetShareContext, prepareContext and waitServing are the main thread's;
// makeCurrent, doneCurrent and releaseContext the builder thread's; shareGeneration and contextWanted
// any thread's.
class StageBuilderContext {
public:
    StageBuilderContext();
    ~StageBuilderContext();
    StageBuilderContext(const StageBuilderContext&) = delete;
    StageBuilderContext& operator=(const StageBuilderContext&) = delete;

    // The device's context of that generation. With `withSurface`, the first call with a context also
    // makes the surface, on the main thread as Qt wants; the thread only makes its context current on it.
    void setShareContext(QOpenGLContext* share, std::uint64_t generation, bool withSurface);
    // No device context to share with from now on (it goes); the generation stays. A thread waiting
    // for a context goes on without one.
    void forgetShareContext();
    std::uint64_t shareGeneration() const;

    // Makes the context the thread takes next, unless one of the share generation waits already.
    void prepareContext();
    // The thread waits for prepareContext.
    bool contextWanted() const;
    // Waits on `idle` with the owner's `lock` until `done`, making the contexts the thread asks for
    // meanwhile (the thread may wait for one while the main thread waits for it).
    void waitServing(std::unique_lock<std::mutex>& lock, std::condition_variable& idle,
                     const std::function<bool()>& done);
    // Runs on the thread, with nothing of this locked, when it starts to wait for a context: the owner
    // wakes its waitServing.
    std::function<void()> onContextWanted;

    // Makes the thread's context current on the surface, first taking a new one where the device's
    // generation moved on (`deviceGone` runs then, before the old context goes: the objects of the old
    // device are gone with it and never deleted by name) or the thread has none. False without a device
    // context or surface, or when the context can't be made or made current. While current, the
    // surface's native part stays.
    bool makeCurrent(const std::function<void()>& deviceGone = {});
    void doneCurrent();
    // Lets go of the thread's context.
    void releaseContext();
    QOpenGLContext* context() const { return context_.get(); }
    std::uint64_t contextGeneration() const { return contextGeneration_; }

private:
    // The thread takes the context made for that generation, asking the main thread for it when none
    // waits; null when the device went meanwhile or none could be made.
    std::unique_ptr<QOpenGLContext> takePreparedContext(std::uint64_t generation);

    mutable std::mutex mutex_;
    std::condition_variable prepared_;
    QOpenGLContext* share_ = nullptr;
    std::uint64_t shareGeneration_ = 0;
    std::unique_ptr<QOpenGLContext> preparedContext_;
    std::uint64_t preparedGeneration_ = 0;
    bool wanted_ = false;

    // Held while the context is current on the surface: the surface's native part never goes under it.
    std::mutex currentMutex_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::uint64_t contextGeneration_ = 0;

    // The main thread's receiver of the thread's requests; goes first, with the requests not yet served.
    std::unique_ptr<QObject> mainThread_;
};
