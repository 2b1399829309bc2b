/*
 * Runs a theme's script in a JavaScript engine on a dedicated thread and collects the actions it
 * asks for. Jobs posted to the worker receive a state object that starts the script and then calls
 * its tick and pointer handlers. Calls from the script go through the frozen object and the bridge
 * to the accept methods, which check, clamp and append to the current result. The abort gate is
 * shared with the calling side, which can interrupt a running script; the worker then releases the
 * engine. Eight exceptions in a row, without a successful call between, release it as well.
 */
#include "platform/WorkQueue.h"
#include "shared/themes/ThemeScriptSandbox+Worker.h"

#include <QJSEngine>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace {

// The bootstrap repeats these caps as literals (64, 16, 16, 8), so a change must be made in both
// places. They count accepted actions of one invocation; refused calls use up only the bootstrap's
// total, whose overflow throws.
constexpr std::int64_t kSetCustomCap = 64;
constexpr std::int64_t kRippleCap = 16;
constexpr std::int64_t kSpawnCap = 16;
constexpr std::int64_t kAudioCap = 8;
constexpr std::int64_t kExceptionsToBreak = 8;

// Runs once in a fresh engine before the script, with the bridge and the global object. It defines the
// frozen "Nimbrel" object and returns the host's helpers, which the script never sees. Everything the
// helpers use is captured here, before the script can replace it.
const char* const kBootstrap = R"JS(
(function (native, G) {
    'use strict';
    var LIMIT = 65536;
    var total = 0, nSet = 0, nRipple = 0, nSpawn = 0, nSound = 0;
    var E = Error, toText = String, freeze = Object.freeze, parse = JSON.parse;
    var ownDescriptor = Object.getOwnPropertyDescriptor;
    var hasOwn = Object.prototype.hasOwnProperty;
    var apply = Reflect.apply;
    function owns(o, k) { return apply(hasOwn, o, [k]); }
    function count() {
        total += 1;
        if (total > LIMIT) throw new E('__nb_op_limit');
    }
    G.Nimbrel = freeze({
        setCustom: function (slot, x, y, z, w) {
            count();
            if (nSet >= 64) return;
            if (native.setCustom(slot, x, y, z, w)) nSet += 1;
        },
        triggerRipple: function (nx, ny, strength) {
            count();
            if (nRipple >= 16) return;
            if (native.triggerRipple(nx, ny, strength)) nRipple += 1;
        },
        spawnParticles: function (tx, ty, n, su, sv, w) {
            count();
            if (nSpawn >= 16) return;
            if (native.spawnParticles(tx, ty, n, su, sv, w)) nSpawn += 1;
        },
        playSound: function (kind, nx, ny, value, isDrag) {
            count();
            if (nSound >= 8) return;
            if (native.playSound(toText(kind), nx, ny, value, !!isDrag)) nSound += 1;
        }
    });
    // 3: an own data property holding a function; 2: an own accessor with a getter function;
    // 1: found on the prototype chain only; 0: anything else.
    function probe(name) {
        var d = ownDescriptor(G, name);
        if (d !== undefined) {
            if (owns(d, 'get')) return typeof d.get === 'function' ? 2 : 0;
            return typeof d.value === 'function' ? 3 : 0;
        }
        return (name in G) ? 1 : 0;
    }
    function callable(name) {
        if (probe(name) !== 3) return null;
        var f = ownDescriptor(G, name).value;
        return typeof f === 'function' ? f : null;
    }
    return {
        reset: function () { total = 0; nSet = 0; nRipple = 0; nSpawn = 0; nSound = 0; },
        probe: probe,
        callable: callable,
        // Each answers true when the call ended in an exception.
        init: function (text) {
            if (probe('onInit') === 0) return false;
            var f;
            try { f = G.onInit; } catch (e) { return false; }
            if (f === undefined || f === null || (typeof f !== 'object' && typeof f !== 'function')) return false;
            var arg, parsed = false;
            try { arg = parse(text); parsed = true; } catch (e) {}
            try { if (parsed) f(arg); else f(); } catch (e) { return true; }
            return false;
        },
        call2: function (f, a, b) {
            try { f(a, b); } catch (e) { return true; }
            return false;
        },
        call4: function (f, a, b, c, d) {
            try { f(a, b, c, d); } catch (e) { return true; }
            return false;
        },
        // Used when onTick or onPointer is not a plain own function: looked up on every call.
        tickWrapper: function (dt, t) {
            var f = G.onTick;
            if (typeof f === 'function') f(dt, t);
        },
        pointerWrapper: function (x, y, d, k) {
            var f = G.onPointer;
            if (typeof f === 'function') f(x, y, d, k);
        }
    };
})
)JS";

template <class... T> bool allFinite(T... values) {
    return (std::isfinite(values) && ...);
}

// Callers check for finite values first, since clamp would pass NaN through. Clamping happens in
// double, so a huge value is cut to the limit before it is narrowed to float.
float clampTo(double v, double lo, double hi) {
    return static_cast<float>(std::clamp(v, lo, hi));
}

} // namespace

// The finder starts at position 0, so each boundary it reaches closes one character: a letter with
// a combining accent counts once, and empty text gives 0.
qsizetype themeScriptCharacterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

// The flag and the engine pointer change under one lock, so an abort either interrupts the
// published engine or is noticed by start when it publishes one. Holding the lock during the
// interrupt also keeps releaseContext from destroying the engine meanwhile.
void ThemeScriptAbortGate::abort() {
    std::lock_guard guard(lock);
    abortedByTimeout = true;
    if (engine != nullptr) {
        engine->setInterrupted(true);
    }
}

bool ThemeScriptAbortGate::isAborted() {
    std::lock_guard guard(lock);
    return abortedByTimeout;
}

void ThemeScriptAbortGate::setCallInFlight(bool value) {
    std::lock_guard guard(lock);
    callInFlight = value;
}

// The bridge: argument conversion as the engine does it for any number (ToNumber); only setCustom's
// slot must be a number already.

bool ThemeScriptBridge::setCustom(const QJSValue& slot, const QJSValue& x, const QJSValue& y,
                                  const QJSValue& z, const QJSValue& w) {
    // The slot stays unconverted so that acceptSetCustom can refuse a string such as "3".
    return state_.acceptSetCustom(slot, x.toNumber(), y.toNumber(), z.toNumber(), w.toNumber());
}

bool ThemeScriptBridge::triggerRipple(const QJSValue& nx, const QJSValue& ny, const QJSValue& strength) {
    return state_.acceptRipple(nx.toNumber(), ny.toNumber(), strength.toNumber());
}

bool ThemeScriptBridge::spawnParticles(const QJSValue& tx, const QJSValue& ty, const QJSValue& count,
                                       const QJSValue& su, const QJSValue& sv, const QJSValue& w) {
    return state_.acceptSpawn(tx.toNumber(), ty.toNumber(), count.toNumber(), su.toNumber(), sv.toNumber(),
                              w.toNumber());
}

bool ThemeScriptBridge::playSound(const QJSValue& kind, const QJSValue& nx, const QJSValue& ny,
                                  const QJSValue& value, const QJSValue& isDrag) {
    return state_.acceptSound(kind.toString(), nx.toNumber(), ny.toNumber(), value.toNumber(),
                              isDrag.toBool());
}

ThemeScriptWorkerState::ThemeScriptWorkerState(std::shared_ptr<ThemeScriptAbortGate> gate)
    : gate_(std::move(gate)) {}

ThemeScriptWorkerState::~ThemeScriptWorkerState() {
    releaseContext();
}

bool ThemeScriptWorkerState::refusesActions() {
    return gate_->isAborted() || !engine_;
}

bool ThemeScriptWorkerState::acceptSetCustom(const QJSValue& slot, double x, double y, double z, double w) {
    if (refusesActions() || setCustomCount_ >= kSetCustomCap || !slot.isNumber()) {
        return false;
    }
    const double s = slot.toNumber();
    // Slots are the whole numbers 0 to 6: 6 passes, 2.5 and 7 do not.
    if (!allFinite(s, x, y, z, w) || std::trunc(s) != s || s < 0 || s > 6) {
        return false;
    }
    ++setCustomCount_;
    if (activeResult_ != nullptr) {
        constexpr double kLimit = 1'000'000;
        activeResult_->actions.push_back(
            ThemeScriptAction::SetCustom{static_cast<std::int64_t>(s),
                                         {clampTo(x, -kLimit, kLimit), clampTo(y, -kLimit, kLimit),
                                          clampTo(z, -kLimit, kLimit), clampTo(w, -kLimit, kLimit)}});
    }
    return true;
}

bool ThemeScriptWorkerState::acceptRipple(double nx, double ny, double strength) {
    if (refusesActions() || rippleCount_ >= kRippleCap) {
        return false;
    }
    // Tested after narrowing, so a strength too small for a float, such as 1e-300, becomes 0 and
    // is refused.
    if (!allFinite(nx, ny, strength) || !(static_cast<float>(strength) > 0)) {
        return false;
    }
    ++rippleCount_;
    if (activeResult_ != nullptr) {
        activeResult_->actions.push_back(ThemeScriptAction::TriggerRipple{
            clampTo(nx, 0, 1), clampTo(ny, 0, 1), std::min(static_cast<float>(strength), 2.5f)});
    }
    return true;
}

bool ThemeScriptWorkerState::acceptSpawn(double tx, double ty, double count, double su, double sv, double w) {
    if (refusesActions() || spawnCount_ >= kSpawnCap) {
        return false;
    }
    if (!allFinite(tx, ty, count, su, sv, w)) {
        return false;
    }
    // Clamping before the cast keeps the conversion in range: 100 gives 64, 7.8 gives 7, and 0.9
    // gives 0, which is refused below.
    const auto n = static_cast<std::int64_t>(std::floor(std::clamp(count, 0.0, 64.0)));
    if (n < 1) {
        return false;
    }
    ++spawnCount_;
    if (activeResult_ != nullptr) {
        activeResult_->actions.push_back(
            ThemeScriptAction::SpawnParticles{clampTo(tx, -0.25, 1.25), clampTo(ty, -0.25, 1.25), n,
                                              clampTo(su, 0, 1), clampTo(sv, 0, 1), clampTo(w, -2.5, 2.5)});
    }
    return true;
}

bool ThemeScriptWorkerState::acceptSound(const QString& kind, double nx, double ny, double value,
                                         bool isDrag) {
    if (refusesActions() || audioCount_ >= kAudioCap) {
        return false;
    }
    if (kind.isEmpty() || themeScriptCharacterCount(kind) > 32 || !allFinite(nx, ny, value)) {
        return false;
    }
    ++audioCount_;
    if (activeResult_ != nullptr) {
        activeResult_->actions.push_back(
            ThemeScriptAction::EmitAudio{kind.toStdString(), std::clamp(nx, 0.0, 1.0),
                                         std::clamp(ny, 0.0, 1.0), std::clamp(value, 0.0, 2.0), isDrag});
    }
    return true;
}

QJSValue ThemeScriptWorkerState::helper(const char* name) const {
    return helpers_.property(QString::fromLatin1(name));
}

// The result must stay alive until activeResult_ is cleared, because the accept methods append
// through that pointer. Both the native counters and the bootstrap's own are reset, giving each
// invocation its full caps.
void ThemeScriptWorkerState::beginInvocation(ThemeScriptInvocationResult& result) {
    activeResult_ = &result;
    setCustomCount_ = rippleCount_ = spawnCount_ = audioCount_ = 0;
    QJSValue reset = helper("reset");
    if (reset.isCallable()) {
        reset.call();
    }
}

void ThemeScriptWorkerState::copyFlags(ThemeScriptInvocationResult& result) const {
    result.hasTickFn = hasTickFn_;
    result.hasPointerFn = hasPointerFn_;
    result.consecutiveExceptionCount = consecutiveExceptionCount_;
    result.isCircuitBroken = isCircuitBroken_;
    // Stays false before start has made an engine, so "not yet started" differs from "released".
    result.isContextReleased = contextWasMade_ && !engine_;
}

// Builds the engine, runs the script's top level, calls onInit and picks the handlers, in that
// order. A throw at top level drops the script and its actions; a throw in onInit keeps both and
// only counts as the first exception. An abort during either step releases the engine.
void ThemeScriptWorkerState::start(const std::string& script, const std::string& manifestJSON,
                                   ThemeScriptInvocationResult& result) {
    engine_ = std::make_unique<QJSEngine>();
    contextWasMade_ = true;
    {
        std::lock_guard guard(gate_->lock);
        gate_->engine = engine_.get();
        // An abort may have arrived before the engine existed; its interrupt has to be applied
        // here.
        if (gate_->abortedByTimeout) {
            engine_->setInterrupted(true);
        }
    }
    bridge_ = std::make_unique<ThemeScriptBridge>(*this);
    // The unique_ptr owns the bridge. Without this, the engine would take ownership of a
    // parentless QObject and could delete it during garbage collection.
    QJSEngine::setObjectOwnership(bridge_.get(), QJSEngine::CppOwnership);
    QJSValue bootstrap =
        engine_->evaluate(QString::fromLatin1(kBootstrap), QStringLiteral("nimbrel-bootstrap.js"));
    helpers_ = bootstrap.isCallable()
                   ? bootstrap.call({engine_->newQObject(bridge_.get()), engine_->globalObject()})
                   : QJSValue();
    if (!helpers_.isObject() || helpers_.isError()) {
        releaseContext();
        result.initFailedWithException = true;
        return;
    }

    beginInvocation(result);
    QStringList trace;
    QJSValue evaluated =
        engine_->evaluate(QString::fromStdString(script), QStringLiteral("theme-script.js"), 1, &trace);
    // Comes before the error test, because an interrupted evaluation also ends in an error and
    // must not be reported as a failed init.
    if (gate_->isAborted()) {
        releaseContext();
        activeResult_ = nullptr;
        return;
    }
    // The trace catches a thrown value that is not an Error object, such as throw 5, which isError
    // alone would miss.
    if (evaluated.isError() || !trace.isEmpty()) {
        result.actions.clear();
        result.initFailedWithException = true;
        releaseContext();
        activeResult_ = nullptr;
        return;
    }

    const bool initThrew = helper("init").call({QJSValue(QString::fromStdString(manifestJSON))}).toBool();
    if (gate_->isAborted()) {
        releaseContext();
        activeResult_ = nullptr;
        return;
    }
    // From here seven more failures in a row trip the breaker; one successful call sets the count
    // back to 0.
    if (initThrew) {
        consecutiveExceptionCount_ = 1;
    }

    QJSValue probe = helper("probe");
    QJSValue callable = helper("callable");
    hasTickFn_ = probe.call({QJSValue(QStringLiteral("onTick"))}).toInt() != 0;
    hasPointerFn_ = probe.call({QJSValue(QStringLiteral("onPointer"))}).toInt() != 0;
    if (hasTickFn_) {
        // A plain own function is fetched once, so assigning a new onTick later has no effect. For
        // a getter or an inherited property callable returns null, and the wrapper looks the
        // handler up on every call.
        QJSValue fn = callable.call({QJSValue(QStringLiteral("onTick"))});
        tickFn_ = fn.isCallable() ? fn : helper("tickWrapper");
    }
    if (hasPointerFn_) {
        QJSValue fn = callable.call({QJSValue(QStringLiteral("onPointer"))});
        pointerFn_ = fn.isCallable() ? fn : helper("pointerWrapper");
    }
    copyFlags(result);
    activeResult_ = nullptr;
}

// The count is shared by tick and pointer calls: seven throws and then one success give 0, while
// an eighth throw in a row releases the engine. Flags are copied last so that they show the
// release.
void ThemeScriptWorkerState::finishCall(bool threw, ThemeScriptInvocationResult& result) {
    if (!threw) {
        consecutiveExceptionCount_ = 0;
    } else if (++consecutiveExceptionCount_ >= kExceptionsToBreak) {
        isCircuitBroken_ = true;
        result.brokeOnExceptions = true;
        releaseContext();
    }
    copyFlags(result);
}

// Calls the script's handler through call2, which catches its exceptions and returns true for
// them. When the gate was aborted or the breaker has tripped, the engine is released here instead,
// on the thread that made it.
void ThemeScriptWorkerState::tick(float dt, double time, ThemeScriptInvocationResult& result) {
    if (gate_->isAborted() || isCircuitBroken_) {
        releaseContext();
    } else if (engine_ && tickFn_.isCallable()) {
        beginInvocation(result);
        const bool threw =
            helper("call2").call({tickFn_, QJSValue(static_cast<double>(dt)), QJSValue(time)}).toBool();
        activeResult_ = nullptr;
        if (gate_->isAborted()) {
            releaseContext();
        } else {
            finishCall(threw, result);
        }
    }
    copyFlags(result);
}

void ThemeScriptWorkerState::pointer(float x, float y, bool down, const std::string& kind,
                                     ThemeScriptInvocationResult& result) {
    if (gate_->isAborted() || isCircuitBroken_) {
        releaseContext();
    } else if (engine_ && pointerFn_.isCallable()) {
        beginInvocation(result);
        const bool threw =
            helper("call4")
                .call({pointerFn_, QJSValue(static_cast<double>(x)), QJSValue(static_cast<double>(y)),
                       QJSValue(down), QJSValue(QString::fromStdString(kind))})
                .toBool();
        activeResult_ = nullptr;
        // As in tick, an aborted call counts neither as a success nor as an exception.
        if (gate_->isAborted()) {
            releaseContext();
        } else {
            finishCall(threw, result);
        }
    }
    copyFlags(result);
}

// May be called repeatedly. The stored script values go before the engine they belong to, and the
// bridge goes after it, because the engine still holds an object wrapping the bridge.
void ThemeScriptWorkerState::releaseContext() {
    tickFn_ = QJSValue();
    pointerFn_ = QJSValue();
    helpers_ = QJSValue();
    hasTickFn_ = false;
    hasPointerFn_ = false;
    activeResult_ = nullptr;
    if (engine_) {
        engine_->globalObject().deleteProperty(QStringLiteral("Nimbrel"));
        {
            std::lock_guard guard(gate_->lock);
            gate_->engine = nullptr;
        }
        engine_.reset();
    }
    bridge_.reset();
}

// thread_ is declared last, so the lock, queue and flags that run uses exist before the thread
// starts.
ThemeScriptWorker::ThemeScriptWorker(std::shared_ptr<ThemeScriptAbortGate> gate)
    : gate_(std::move(gate)), thread_([this] { run(); }) {}

// stop doesn't interrupt a running job, so join waits for it; a script that hangs must be aborted
// through the gate for this to return.
ThemeScriptWorker::~ThemeScriptWorker() {
    stop();
    join();
}

void ThemeScriptWorker::post(Job job) {
    {
        std::lock_guard guard(lock_);
        // After stop a job is dropped without notice to the caller.
        if (stopping_) {
            return;
        }
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ThemeScriptWorker::stop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_one();
}

void ThemeScriptWorker::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ThemeScriptWorker::run() {
    platform::nameCurrentThread("ThemeScript");
    threadId_.store(static_cast<long>(::gettid()));
    {
        // This scope destroys the state, and with it the engine, on this thread before ended_
        // becomes true.
        ThemeScriptWorkerState state(gate_);
        for (;;) {
            Job job;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) {
                    break;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs without the lock, so post and stop don't wait for a script.
            job(state);
        }
    }
    ended_.store(true);
}
