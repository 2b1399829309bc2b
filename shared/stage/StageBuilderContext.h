#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QOffscreenSurface;
class QOpenGLContext;

// The GL context of a builder's own thread, in the device's share group: the offscreen surface it is
// current on, the device context it shares with, and a new context of its own whenever the device is
// of a newer generation than the one it was made for.
//
// Threads: setShareContext and forgetShareContext are the main thread's; makeCurrent, doneCurrent
// and releaseContext the builder thread's; shareGeneration any thread's.
class StageBuilderContext {
public:
    StageBuilderContext();
    ~StageBuilderContext();
    StageBuilderContext(const StageBuilderContext&) = delete;
    StageBuilderContext& operator=(const StageBuilderContext&) = delete;

    // The device's context of that generation. With `withSurface`, the first call with a context also
    // makes the surface, on the main thread as Qt wants; the thread only makes its context current on it.
    void setShareContext(QOpenGLContext* share, std::uint64_t generation, bool withSurface);
    // No device context to share with from now on (it goes); the generation stays.
    void forgetShareContext();
    std::uint64_t shareGeneration() const;

    // Makes the thread's context current on the surface, first making a new one where the device's
    // generation moved on (`deviceGone` runs then, before the old context goes: the objects of the old
    // device are gone with it and never deleted by name). False without a device context or surface, or
    // when the context can't be made or made current. While current, the surface's native part stays.
    bool makeCurrent(const std::function<void()>& deviceGone = {});
    void doneCurrent();
    // Lets go of the thread's context.
    void releaseContext();
    QOpenGLContext* context() const { return context_.get(); }
    std::uint64_t contextGeneration() const { return contextGeneration_; }

private:
    mutable std::mutex mutex_;
    QOpenGLContext* share_ = nullptr;
    std::uint64_t shareGeneration_ = 0;

    // Held while the context is current on the surface: the surface's native part never goes under it.
    std::mutex currentMutex_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::uint64_t contextGeneration_ = 0;
};
