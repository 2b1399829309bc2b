#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;
struct xcb_connection_t;

// The login session. Every call asks afresh. The calls to logind wait for its answer: they run on the
// session's service worker (platform/ServiceWorker.h); the others read the X server and the watch runs
// on the main thread. The desktop's active window is followed by DesktopActivityWatch (Desktop.h).
namespace platform {

// True when logind reports the session locked (LockedHint) or not active on its seat (switched away);
// false when logind can't be asked. Waits for up to three bus calls: never on the main thread.
bool isSessionScreenLocked();

// Asks isSessionScreenLocked on the service worker; `reply` runs on `context`'s thread with the answer,
// unless the context is gone by then.
void askSessionScreenLocked(QObject* context, std::function<void(bool locked)> reply);

// Seconds since the user last pressed a key or moved the mouse (the X server's screen-saver idle
// time), read without waiting on the X server: each poll takes the answer to the query sent before when
// it has come, sends the next one and gives the latest reading, as it was when read (input since then
// shows in the next one). A reading whose query went out more than 5 s before counts as none (the
// polls may have paused). None before the first answer, without the server's screen-saver extension
// and off X11. Qt's connection; main thread.
class IdleTimePoll {
public:
    IdleTimePoll() = default;
    ~IdleTimePoll();
    IdleTimePoll(const IdleTimePoll&) = delete;
    IdleTimePoll& operator=(const IdleTimePoll&) = delete;

    std::optional<double> poll();

private:
    void discardPending();
    xcb_connection_t* connection_ = nullptr;
    // The extension's presence once its query has come back (asked first, so that no later request
    // waits for it).
    std::optional<bool> extension_;
    // The sequence number of the query on the way, and when it was sent.
    std::optional<unsigned int> pending_;
    std::chrono::steady_clock::time_point pendingSent_;
    struct Reading {
        double seconds = 0;
        std::chrono::steady_clock::time_point asked;
    };
    std::optional<Reading> reading_;
    std::optional<double> fresh() const;
};

// What the session watch tells, each on the main thread.
struct SessionEvents {
    std::function<void()> willSleep;       // logind's PrepareForSleep(true)
    std::function<void()> didWake;         // PrepareForSleep(false)
    std::function<void()> screensDidSleep; // the displays left DPMS "on"
    std::function<void()> screensDidWake;  // and came back
    std::function<void()>
        locked; // the session's Lock, LockedHint or leaving its seat; the screen saver active
    std::function<void()> unlocked; // Unlock, LockedHint cleared, back on its seat; the screen saver gone
};

// Follows logind (the manager's and the own session's signals, on the system services' bus), the
// desktop's screen saver (ActiveChanged on the session bus) and the displays' DPMS level (read every
// 2 s). Main thread; the own session's path is asked on the service worker, and its signals are
// followed from the answer on. The watch ends when the returned object is dropped.
class SessionWatch {
public:
    virtual ~SessionWatch() = default;
};
std::unique_ptr<SessionWatch> watchSession(SessionEvents events);

} // namespace platform
