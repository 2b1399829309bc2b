#pragma once

#include "shared/scene/SceneScript.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class ThemeScriptWorker;
struct ThemeScriptAbortGate;
struct ThemeScriptInvocationResult;

// How long the caller's thread waits for a sandbox, and where its log lines go.
struct ThemeScriptSandboxOptions {
    std::chrono::milliseconds startBudget{45};
    std::chrono::milliseconds callBudget{8};
    // Where the circuit breaker's lines go; syslog(3) when unset.
    std::function<void(const std::string& line)> logSink;
};

// A theme's script in a JavaScript engine of its own (QJSEngine) on a worker thread of its own. The
// engine is made, used and destroyed on that thread. The script sees the ECMAScript built-ins and one
// frozen global object "Nimbrel" with four functions (setCustom, triggerRipple, spawnParticles,
// playSound) and nothing else of the host: no print, console, gc, Qt or module loading. Its optional
// global functions are onInit(manifest), onTick(dt, t) and onPointer(x, y, down, kind).
//
// The caller's thread waits at most the start budget (45 ms) for the start and the call budget (8 ms)
// for each call. A call over budget, or the eighth call in a row that ends in an exception, switches
// the sandbox off for good (the circuit breaker): the running script is interrupted, its engine is
// destroyed on the worker thread and the thread ends. Each call may emit at most 64 setCustom,
// 16 triggerRipple, 16 spawnParticles and 8 playSound actions, each checked and clamped.
//
// Thread rules: create, invokeTick, invokePointer, the accessors and destruction happen on one thread
// (the main thread; a QCoreApplication must exist). Callbacks and the log sink are called on that
// thread, from inside create, invokeTick or invokePointer; calls made from inside a callback return
// at once.
class ThemeScriptSandbox final : public SceneScript {
public:
    struct Callbacks {
        std::function<void(std::int64_t slot, std::array<float, 4> value)> onSetCustomUniform;
        std::function<void(float nx, float ny, float strength)> onTriggerRipple;
        std::function<void(float tx, float ty, std::int64_t count, float su, float sv, float w)>
            onSpawnParticles;
        std::function<void(const std::string& kind, double nx, double ny, double value, bool isDrag)>
            onEmitAudio;
    };

    using Options = ThemeScriptSandboxOptions;

    static constexpr std::size_t kMaxScriptBytes = 524'288;

    // None when the script is longer than kMaxScriptBytes, no QCoreApplication exists, the engine
    // cannot be made, or the script throws while it is first evaluated. A start over budget gives a
    // sandbox that is already broken.
    static std::unique_ptr<ThemeScriptSandbox> create(std::string_view script, std::string_view manifestJSON,
                                                      Callbacks callbacks, Options options = {});

    // Starts sandboxes for the scene, mapping its actions onto the callbacks.
    static SceneScriptFactory sceneScriptFactory(Options options = {});

    // Interrupts a script that still runs and waits for the worker thread to end.
    ~ThemeScriptSandbox() override;
    ThemeScriptSandbox(const ThemeScriptSandbox&) = delete;
    ThemeScriptSandbox& operator=(const ThemeScriptSandbox&) = delete;

    // Calls onTick with dt limited to 0...0.25 s and delivers its actions.
    void invokeTick(float dt, double time) override;
    // Calls onPointer with x and y limited to -0.5...1.5 and delivers its actions; a kind of more than
    // 32 characters is refused.
    void invokePointer(float x, float y, bool down, std::string_view kind) override;

    bool isCircuitBroken() const { return isCircuitBroken_; }
    bool isContextReleased() const { return isContextReleased_; }
    bool hasTickFn() const { return hasTickFn_; }
    bool hasPointerFn() const { return hasPointerFn_; }
    std::int64_t consecutiveExceptionCount() const { return consecutiveExceptionCount_; }

    // Whether the worker thread still runs; a thread that has ended is joined here.
    bool isWorkerRunning();
    // The worker's kernel thread id (0 before it started); for diagnostics.
    long workerThreadId() const;

private:
    ThemeScriptSandbox(Callbacks callbacks, Options options);

    void adoptResult(const ThemeScriptInvocationResult& result);
    void tripForOverrun(std::string_view name);
    void shutDownWorker();
    void reapWorker();
    void deliverActions(const ThemeScriptInvocationResult& result);
    void log(const std::string& line) const;

    Callbacks callbacks_;
    Options options_;
    std::shared_ptr<ThemeScriptAbortGate> gate_;
    std::unique_ptr<ThemeScriptWorker> worker_;
    long workerThreadId_ = 0;
    bool isRunning_ = false; // the worker accepts calls
    bool hasTickFn_ = false;
    bool hasPointerFn_ = false;
    bool isEvaluating_ = false;
    std::int64_t consecutiveExceptionCount_ = 0;
    bool isCircuitBroken_ = false;
    bool isContextReleased_ = false;
};
