#pragma once

// The worker side of ThemeScriptSandbox: private to its two source files.

#include <QJSValue>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

class QJSEngine;

// One request of the script, already checked and clamped.
namespace ThemeScriptAction {
struct SetCustom {
    std::int64_t slot = 0;
    std::array<float, 4> value{};
};
struct TriggerRipple {
    float nx = 0, ny = 0, strength = 0;
};
struct SpawnParticles {
    float tx = 0, ty = 0;
    std::int64_t count = 0;
    float su = 0, sv = 0, w = 0;
};
struct EmitAudio {
    std::string kind;
    double nx = 0, ny = 0, value = 0;
    bool isDrag = false;
};
} // namespace ThemeScriptAction

using EmittedAction = std::variant<ThemeScriptAction::SetCustom, ThemeScriptAction::TriggerRipple,
                                   ThemeScriptAction::SpawnParticles, ThemeScriptAction::EmitAudio>;

// What one call on the worker produced. Written by the worker before it fulfils `done`; read by the
// caller's thread only after a successful wait.
struct ThemeScriptInvocationResult {
    std::vector<EmittedAction> actions;
    bool initFailedWithException = false;
    bool hasTickFn = false;
    bool hasPointerFn = false;
    std::int64_t consecutiveExceptionCount = 0;
    bool isCircuitBroken = false;
    bool brokeOnExceptions = false; // this call was the one that tripped the breaker
    bool isContextReleased = false;
    std::promise<void> done;
};

// The two sides meet here. The caller's thread sets `abortedByTimeout` when it gives up on the worker
// and interrupts the running script through `engine`; the worker publishes and withdraws `engine`.
struct ThemeScriptAbortGate {
    std::mutex lock;
    bool abortedByTimeout = false;
    bool callInFlight = false;
    QJSEngine* engine = nullptr;

    // Sets abortedByTimeout and interrupts a script that runs.
    void abort();
    bool isAborted();
    void setCallInFlight(bool value);
};

class ThemeScriptWorkerState;

// The object behind the script's four functions. Reachable only from the bootstrap's closure; worker
// thread only.
class ThemeScriptBridge : public QObject {
    Q_OBJECT
public:
    explicit ThemeScriptBridge(ThemeScriptWorkerState& state) : state_(state) {}

    Q_INVOKABLE bool setCustom(const QJSValue& slot, const QJSValue& x, const QJSValue& y, const QJSValue& z,
                               const QJSValue& w);
    Q_INVOKABLE bool triggerRipple(const QJSValue& nx, const QJSValue& ny, const QJSValue& strength);
    Q_INVOKABLE bool spawnParticles(const QJSValue& tx, const QJSValue& ty, const QJSValue& count,
                                    const QJSValue& su, const QJSValue& sv, const QJSValue& w);
    Q_INVOKABLE bool playSound(const QJSValue& kind, const QJSValue& nx, const QJSValue& ny,
                               const QJSValue& value, const QJSValue& isDrag);

private:
    ThemeScriptWorkerState& state_;
};

// The engine and everything the script side keeps; made, used and destroyed on the worker thread.
class ThemeScriptWorkerState {
public:
    explicit ThemeScriptWorkerState(std::shared_ptr<ThemeScriptAbortGate> gate);
    ~ThemeScriptWorkerState();
    ThemeScriptWorkerState(const ThemeScriptWorkerState&) = delete;
    ThemeScriptWorkerState& operator=(const ThemeScriptWorkerState&) = delete;

    void start(const std::string& script, const std::string& manifestJSON,
               ThemeScriptInvocationResult& result);
    void tick(float dt, double time, ThemeScriptInvocationResult& result);
    void pointer(float x, float y, bool down, const std::string& kind, ThemeScriptInvocationResult& result);
    void releaseContext();

    // The native side of the four functions: true when the action was accepted.
    bool acceptSetCustom(const QJSValue& slot, double x, double y, double z, double w);
    bool acceptRipple(double nx, double ny, double strength);
    bool acceptSpawn(double tx, double ty, double count, double su, double sv, double w);
    bool acceptSound(const QString& kind, double nx, double ny, double value, bool isDrag);

private:
    bool refusesActions();
    void beginInvocation(ThemeScriptInvocationResult& result);
    void finishCall(bool threw, ThemeScriptInvocationResult& result);
    void copyFlags(ThemeScriptInvocationResult& result) const;
    QJSValue helper(const char* name) const;

    std::shared_ptr<ThemeScriptAbortGate> gate_;
    std::unique_ptr<QJSEngine> engine_;
    std::unique_ptr<ThemeScriptBridge> bridge_;
    QJSValue helpers_;
    QJSValue tickFn_;
    QJSValue pointerFn_;
    bool hasTickFn_ = false;
    bool hasPointerFn_ = false;
    std::int64_t consecutiveExceptionCount_ = 0;
    bool isCircuitBroken_ = false;
    bool contextWasMade_ = false;
    ThemeScriptInvocationResult* activeResult_ = nullptr;
    std::int64_t setCustomCount_ = 0;
    std::int64_t rippleCount_ = 0;
    std::int64_t spawnCount_ = 0;
    std::int64_t audioCount_ = 0;
};

// One thread with a queue of jobs; each job runs with the thread's own state. The state is made when
// the thread starts and destroyed (releasing the engine) before it ends.
class ThemeScriptWorker {
public:
    using Job = std::function<void(ThemeScriptWorkerState&)>;

    explicit ThemeScriptWorker(std::shared_ptr<ThemeScriptAbortGate> gate);
    // Stops and joins.
    ~ThemeScriptWorker();
    ThemeScriptWorker(const ThemeScriptWorker&) = delete;
    ThemeScriptWorker& operator=(const ThemeScriptWorker&) = delete;

    void post(Job job);
    // Jobs not yet started are dropped; the thread ends after the running one.
    void stop();
    bool hasEnded() const { return ended_.load(); }
    void join();
    long threadId() const { return threadId_.load(); }

private:
    void run();

    std::shared_ptr<ThemeScriptAbortGate> gate_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::atomic<bool> ended_{false};
    std::atomic<long> threadId_{0};
    std::thread thread_;
};

// Characters as the user sees them (grapheme clusters).
qsizetype themeScriptCharacterCount(const QString& text);
