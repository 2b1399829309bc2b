/*
 * Runs a theme's script on a worker thread and brings what it produced back to the caller's
 * thread. Starting, ticking and pointer calls each post a closure to the worker and wait for it up
 * to a budget; then the worker's state is copied into the members (adoptResult) and the collected
 * actions go to the callbacks (deliverActions). A call that runs late is given up on: the worker
 * is told to stop and the result is not read. Closure and caller share ownership of the result, so
 * a worker that finishes late still writes to live memory.
 */
#include "shared/themes/ThemeScriptSandbox.h"

#include "shared/themes/ThemeScriptSandbox+Worker.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cmath>

#include <syslog.h>

namespace {

std::string overrunLine(std::string_view name, std::chrono::milliseconds budget) {
    return "[Nimbrel] ThemeScriptSandbox circuit breaker tripped: " + std::string(name) + " exceeded " +
           std::to_string(budget.count()) + "ms budget.";
}

// Joins several lambdas into one object with an overloaded call operator, so that std::visit in
// deliverActions picks the lambda by the type of the action.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
// Clang before 17 does not deduce an aggregate's template arguments without a guide.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

ThemeScriptSandbox::ThemeScriptSandbox(Callbacks callbacks, Options options)
    : callbacks_(std::move(callbacks)), options_(std::move(options)),
      gate_(std::make_shared<ThemeScriptAbortGate>()) {}

ThemeScriptSandbox::~ThemeScriptSandbox() {
    // Comes before the join, which would otherwise wait for a script that is still running to
    // finish by itself.
    shutDownWorker();
    worker_.reset(); // joins
}

std::unique_ptr<ThemeScriptSandbox> ThemeScriptSandbox::create(std::string_view script,
                                                               std::string_view manifestJSON,
                                                               Callbacks callbacks, Options options) {
    if (script.size() > kMaxScriptBytes || QCoreApplication::instance() == nullptr) {
        return nullptr;
    }
    std::unique_ptr<ThemeScriptSandbox> sandbox(
        new ThemeScriptSandbox(std::move(callbacks), std::move(options)));
    sandbox->worker_ = std::make_unique<ThemeScriptWorker>(sandbox->gate_);
    sandbox->isRunning_ = true;

    // The worker fills the result first and calls set_value last, so once wait_for reports ready,
    // the fields are complete and visible on this thread.
    auto result = std::make_shared<ThemeScriptInvocationResult>();
    std::future<void> ready = result->done.get_future();
    // Both texts are copied, since a start that runs over budget can outlive the caller's views.
    sandbox->worker_->post([result, source = std::string(script),
                            manifest = std::string(manifestJSON)](ThemeScriptWorkerState& state) {
        state.start(source, manifest, *result);
        result->done.set_value();
    });
    if (ready.wait_for(sandbox->options_.startBudget) != std::future_status::ready) {
        sandbox->shutDownWorker();
        sandbox->isCircuitBroken_ = true;
        sandbox->isContextReleased_ = true;
        sandbox->log("[Nimbrel] ThemeScriptSandbox circuit breaker tripped: script init exceeded " +
                     std::to_string(sandbox->options_.startBudget.count()) + "ms budget.");
        return sandbox;
    }
    if (result->initFailedWithException) {
        return nullptr; // the destructor ends the worker, which releases what is left
    }
    sandbox->adoptResult(*result);
    sandbox->isEvaluating_ = true;
    sandbox->deliverActions(*result);
    sandbox->isEvaluating_ = false;
    return sandbox;
}

SceneScriptFactory ThemeScriptSandbox::sceneScriptFactory(Options options) {
    return [options](const std::string& source, const std::string& manifestJSON,
                     SceneScriptActions actions) -> std::unique_ptr<SceneScript> {
        // One set of actions serves all four callbacks; each holds a share of it, so it lives as
        // long as any of them.
        auto shared = std::make_shared<SceneScriptActions>(std::move(actions));
        Callbacks callbacks;
        callbacks.onSetCustomUniform = [shared](std::int64_t slot, std::array<float, 4> v) {
            if (shared->setCustom) {
                shared->setCustom(static_cast<int>(slot), v[0], v[1], v[2], v[3]);
            }
        };
        callbacks.onTriggerRipple = [shared](float nx, float ny, float strength) {
            if (shared->triggerRipple) {
                shared->triggerRipple(nx, ny, strength);
            }
        };
        callbacks.onSpawnParticles = [shared](float tx, float ty, std::int64_t count, float su, float sv,
                                              float w) {
            if (shared->spawnParticles) {
                shared->spawnParticles(static_cast<int>(count), tx, ty, su, sv, w);
            }
        };
        callbacks.onEmitAudio = [shared](const std::string& kind, double nx, double ny, double value,
                                         bool drag) {
            if (shared->playSound) {
                shared->playSound(kind, static_cast<float>(nx), static_cast<float>(ny),
                                  static_cast<float>(value), drag);
            }
        };
        return create(source, manifestJSON, std::move(callbacks), options);
    };
}

void ThemeScriptSandbox::invokeTick(float dt, double time) {
    reapWorker();
    if (isCircuitBroken_ || isEvaluating_ || !std::isfinite(dt) || !std::isfinite(time) || !hasTickFn_ ||
        !isRunning_) {
        return;
    }
    // Raised here and lowered by the worker before set_value, so the flag is already down when a
    // call within budget is seen as ready. After an overrun it stays up until the worker gets past
    // the tick.
    gate_->setCallInFlight(true);
    isEvaluating_ = true;
    // The finite check above has to come first, because std::clamp would pass a NaN on. A dt of
    // 2.0 after a pause becomes 0.25, and a negative one becomes 0.
    const float limitedDt = std::clamp(dt, 0.0f, 0.25f);
    auto result = std::make_shared<ThemeScriptInvocationResult>();
    std::future<void> ready = result->done.get_future();
    worker_->post([result, gate = gate_, limitedDt, time](ThemeScriptWorkerState& state) {
        state.tick(limitedDt, time, *result);
        gate->setCallInFlight(false);
        result->done.set_value();
    });
    if (ready.wait_for(options_.callBudget) != std::future_status::ready) {
        tripForOverrun("onTick");
    } else {
        adoptResult(*result);
        deliverActions(*result);
    }
    isEvaluating_ = false;
}

void ThemeScriptSandbox::invokePointer(float x, float y, bool down, std::string_view kind) {
    reapWorker();
    if (isCircuitBroken_ || isEvaluating_ || !std::isfinite(x) || !std::isfinite(y) || !hasPointerFn_ ||
        !isRunning_) {
        return;
    }
    // The limit is counted on the decoded text, not on its bytes, so letters of several bytes
    // don't use it up faster.
    if (themeScriptCharacterCount(QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size()))) > 32) {
        return;
    }
    isEvaluating_ = true;
    // Points up to half a unit outside 0...1 are kept; an x of 2.3 becomes 1.5.
    const float cx = std::clamp(x, -0.5f, 1.5f);
    const float cy = std::clamp(y, -0.5f, 1.5f);
    auto result = std::make_shared<ThemeScriptInvocationResult>();
    std::future<void> ready = result->done.get_future();
    worker_->post([result, cx, cy, down, text = std::string(kind)](ThemeScriptWorkerState& state) {
        state.pointer(cx, cy, down, text, *result);
        result->done.set_value();
    });
    if (ready.wait_for(options_.callBudget) != std::future_status::ready) {
        tripForOverrun("onPointer");
    } else {
        adoptResult(*result);
        deliverActions(*result);
    }
    isEvaluating_ = false;
}

// Mirrors on the caller's thread what the worker reported. When the result says the breaker
// tripped, the worker is stopped here, but the caller still delivers the actions that came with
// that result.
void ThemeScriptSandbox::adoptResult(const ThemeScriptInvocationResult& result) {
    hasTickFn_ = result.hasTickFn;
    hasPointerFn_ = result.hasPointerFn;
    consecutiveExceptionCount_ = result.consecutiveExceptionCount;
    isContextReleased_ = result.isContextReleased;
    if (result.isCircuitBroken) {
        isCircuitBroken_ = true;
        shutDownWorker();
        if (result.brokeOnExceptions) {
            log("[Nimbrel] ThemeScriptSandbox circuit breaker tripped after " +
                std::to_string(result.consecutiveExceptionCount) + " consecutive JS exceptions.");
        }
    }
}

// The unfinished result is left alone, as the worker may still be writing to it, so the members
// are set directly. The last known exception count is kept.
void ThemeScriptSandbox::tripForOverrun(std::string_view name) {
    shutDownWorker();
    isCircuitBroken_ = true;
    isContextReleased_ = true;
    hasTickFn_ = false;
    hasPointerFn_ = false;
    log(overrunLine(name, options_.callBudget));
}

// Gives up on the worker: a running script is interrupted, the thread releases its engine and ends.
void ThemeScriptSandbox::shutDownWorker() {
    // worker_ stays set, since its thread may still be winding down; reapWorker or the destructor
    // joins it later.
    if (worker_) {
        gate_->abort();
        worker_->stop();
    }
    isRunning_ = false;
}

void ThemeScriptSandbox::reapWorker() {
    // Joins only a worker that was told to stop and has ended, so the caller isn't held up by a
    // running script. The thread id is saved first, because workerThreadId must still answer once
    // worker_ is gone.
    if (worker_ && !isRunning_ && worker_->hasEnded()) {
        workerThreadId_ = worker_->threadId();
        worker_->join();
        worker_.reset();
    }
}

bool ThemeScriptSandbox::isWorkerRunning() {
    reapWorker();
    return worker_ != nullptr;
}

long ThemeScriptSandbox::workerThreadId() const {
    return worker_ ? worker_->threadId() : workerThreadId_;
}

void ThemeScriptSandbox::deliverActions(const ThemeScriptInvocationResult& result) {
    for (const EmittedAction& action : result.actions) {
        std::visit(Overloaded{
                       [this](const ThemeScriptAction::SetCustom& a) {
                           if (callbacks_.onSetCustomUniform) {
                               callbacks_.onSetCustomUniform(a.slot, a.value);
                           }
                       },
                       [this](const ThemeScriptAction::TriggerRipple& a) {
                           if (callbacks_.onTriggerRipple) {
                               callbacks_.onTriggerRipple(a.nx, a.ny, a.strength);
                           }
                       },
                       [this](const ThemeScriptAction::SpawnParticles& a) {
                           if (callbacks_.onSpawnParticles) {
                               callbacks_.onSpawnParticles(a.tx, a.ty, a.count, a.su, a.sv, a.w);
                           }
                       },
                       [this](const ThemeScriptAction::EmitAudio& a) {
                           if (callbacks_.onEmitAudio) {
                               callbacks_.onEmitAudio(a.kind, a.nx, a.ny, a.value, a.isDrag);
                           }
                       },
                   },
                   action);
    }
}

void ThemeScriptSandbox::log(const std::string& line) const {
    // syslog gets the line as the argument of "%s", so a percent sign in it isn't read as a
    // format.
    if (options_.logSink) {
        options_.logSink(line);
    } else {
        ::syslog(LOG_WARNING, "%s", line.c_str());
    }
}
