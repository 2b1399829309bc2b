#include "shared/themes/ThemeScriptSandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Budgets that a slow, loaded machine still meets, for tests that must not trip the breaker.
ThemeScriptSandbox::Options generous() {
    ThemeScriptSandbox::Options options;
    options.startBudget = 60s;
    options.callBudget = 60s;
    return options;
}

// Records every delivered action as one line of text, and every log line.
struct Recorder {
    std::vector<std::string> actions;
    std::vector<std::string> logs;

    static std::string num(double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') {
            s.pop_back();
        }
        return s;
    }

    ThemeScriptSandbox::Callbacks callbacks() {
        ThemeScriptSandbox::Callbacks c;
        c.onSetCustomUniform = [this](std::int64_t slot, std::array<float, 4> v) {
            actions.push_back("custom " + std::to_string(slot) + " " + num(v[0]) + " " + num(v[1]) + " " +
                              num(v[2]) + " " + num(v[3]));
        };
        c.onTriggerRipple = [this](float nx, float ny, float s) {
            actions.push_back("ripple " + num(nx) + " " + num(ny) + " " + num(s));
        };
        c.onSpawnParticles = [this](float tx, float ty, std::int64_t n, float su, float sv, float w) {
            actions.push_back("spawn " + num(tx) + " " + num(ty) + " " + std::to_string(n) + " " + num(su) +
                              " " + num(sv) + " " + num(w));
        };
        c.onEmitAudio = [this](const std::string& kind, double nx, double ny, double value, bool drag) {
            actions.push_back("sound " + kind + " " + num(nx) + " " + num(ny) + " " + num(value) +
                              (drag ? " drag" : ""));
        };
        return c;
    }

    ThemeScriptSandbox::Options options(ThemeScriptSandbox::Options base = generous()) {
        base.logSink = [this](const std::string& line) { logs.push_back(line); };
        return base;
    }

    std::unique_ptr<ThemeScriptSandbox> start(const std::string& script,
                                              ThemeScriptSandbox::Options base = generous(),
                                              const std::string& manifest = R"({"id":"koi"})") {
        return ThemeScriptSandbox::create(script, manifest, callbacks(), options(std::move(base)));
    }
};

bool threadExists(long tid) {
    return std::filesystem::exists("/proc/self/task/" + std::to_string(tid));
}

// A joined thread's entry in /proc can outlive the join by a moment: waits for it with a deadline.
bool threadGone(long tid) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (threadExists(tid)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Waits, with a generous deadline, until the worker thread has ended and is joined.
bool workerEnds(ThemeScriptSandbox& sandbox) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (sandbox.isWorkerRunning()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

TEST(ThemeScriptSandbox, ChecksAndClampsEveryAction) {
    struct Case {
        const char* body;
        std::vector<std::string> expected;
    } cases[] = {
        {"Nimbrel.setCustom(7,1,1,1,1); Nimbrel.setCustom(2.5,1,1,1,1); Nimbrel.setCustom(-1,1,1,1,1);"
         "Nimbrel.setCustom('3',1,1,1,1); Nimbrel.setCustom(1,NaN,0,0,0); "
         "Nimbrel.setCustom(6,5e6,-5e6,0.5,2)",
         {"custom 6 1000000 -1000000 0.5 2"}},
        {"Nimbrel.triggerRipple(0.5,0.5,0); Nimbrel.triggerRipple(0.5); Nimbrel.triggerRipple(-3,2,9);"
         "Nimbrel.triggerRipple('0.25', 0.75, {valueOf: function () { return 1; }})",
         {"ripple 0 1 2.5", "ripple 0.25 0.75 1"}},
        {"Nimbrel.spawnParticles(0.5,0.5,0.9,0,0,0); Nimbrel.spawnParticles(0.5,0.5,100,0,0,0);"
         "Nimbrel.spawnParticles(-1,2,3.7,-1,2,9)",
         {"spawn 0.5 0.5 64 0 0 0", "spawn -0.25 1.25 3 0 1 2.5"}},
        {"Nimbrel.playSound('',0,0,0,0); Nimbrel.playSound('x'.repeat(33),0,0,0,0);"
         "Nimbrel.playSound('drip',2,-1,5,1); Nimbrel.playSound('koi', 0.5, 0.5, Infinity, 0);"
         "Nimbrel.playSound(42, 0.5, 0.5, 1, '')",
         {"sound drip 1 0 2 drag", "sound 42 0.5 0.5 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Recorder rec;
        auto sandbox = rec.start(std::string("function onTick() {") + c.body + "}");
        ASSERT_NE(sandbox, nullptr);
        sandbox->invokeTick(0.016f, 1);
        EXPECT_EQ(rec.actions, c.expected);
        EXPECT_EQ(sandbox->consecutiveExceptionCount(), 0);
    }
}

TEST(ThemeScriptSandbox, CapsActionsPerCallAndBridgeCallsInTotal) {
    Recorder rec;
    auto sandbox = rec.start(R"(
        var mode = 0, caught = '';
        function onTick() {
            var i, m = mode++;
            if (m === 0) {
                for (i = 0; i < 70; i++) Nimbrel.setCustom(i % 7, i, 0, 0, 0);
                for (i = 0; i < 20; i++) Nimbrel.triggerRipple(0.5, 0.5, 0);
                for (i = 0; i < 20; i++) Nimbrel.triggerRipple(0.5, 0.5, 1);
                for (i = 0; i < 20; i++) Nimbrel.spawnParticles(0.5, 0.5, 1, 0, 0, 0);
                for (i = 0; i < 20; i++) Nimbrel.playSound('drip', 0.5, 0.5, 1, false);
            } else if (m === 1) {
                for (i = 0; i < 70000; i++) Nimbrel.triggerRipple(0.5, 0.5, 1);
            } else if (m === 2) {
                try { for (i = 0; i < 70000; i++) Nimbrel.setCustom(0, 1, 1, 1, 1); }
                catch (e) { caught = e.message + ' at ' + i; }
            } else {
                Nimbrel.playSound(caught, 0, 0, 0, false);
            }
        })");
    ASSERT_NE(sandbox, nullptr);
    auto countOf = [&](const std::string& prefix) {
        return std::count_if(rec.actions.begin(), rec.actions.end(),
                             [&](const std::string& a) { return a.rfind(prefix, 0) == 0; });
    };

    sandbox->invokeTick(0.016f, 1);
    EXPECT_EQ(countOf("custom"), 64);
    EXPECT_EQ(countOf("ripple"), 16); // the refused ones did not count
    EXPECT_EQ(countOf("spawn"), 16);
    EXPECT_EQ(countOf("sound"), 8);
    EXPECT_EQ(rec.actions.front(), "custom 0 0 0 0 0");

    // The caps start again with every call; the 65,537th bridge call throws.
    rec.actions.clear();
    sandbox->invokeTick(0.016f, 2);
    EXPECT_EQ(countOf("ripple"), 16);
    EXPECT_EQ(sandbox->consecutiveExceptionCount(), 1);

    rec.actions.clear();
    sandbox->invokeTick(0.016f, 3);
    EXPECT_EQ(countOf("custom"), 64);
    EXPECT_EQ(sandbox->consecutiveExceptionCount(), 0); // the script caught it
    rec.actions.clear();
    sandbox->invokeTick(0.016f, 4);
    EXPECT_EQ(rec.actions, std::vector<std::string>{"sound __nb_op_limit at 65536 0 0 0"});
    EXPECT_FALSE(sandbox->isCircuitBroken());
}

TEST(ThemeScriptSandbox, PassesLimitedArgumentsToTheScript) {
    Recorder rec;
    auto sandbox = rec.start(R"(
        function onTick(dt, t) { Nimbrel.setCustom(0, dt, t, arguments.length, 0); }
        function onPointer(x, y, down, kind) {
            Nimbrel.setCustom(1, x, y, down === true ? 1 : 0, 0);
            Nimbrel.playSound(kind, 0, 0, 0, typeof kind === 'string');
        })");
    ASSERT_NE(sandbox, nullptr);
    sandbox->invokeTick(1, 7.5);
    sandbox->invokeTick(-1, 8);
    sandbox->invokeTick(NAN, 9);
    sandbox->invokeTick(0.1f, INFINITY);
    sandbox->invokePointer(3, -2, true, "down");
    sandbox->invokePointer(0.5f, 0.5f, false, std::string(33, 'k'));
    sandbox->invokePointer(NAN, 0.5f, false, "move");
    sandbox->invokePointer(0.25f, 0.75f, false, std::string(32, 'k'));
    EXPECT_EQ(rec.actions,
              (std::vector<std::string>{"custom 0 0.25 7.5 2 0", "custom 0 0 8 2 0", "custom 1 1.5 -0.5 1 0",
                                        "sound down 0 0 0 drag", "custom 1 0.25 0.75 0 0",
                                        "sound " + std::string(32, 'k') + " 0 0 0 drag"}));
}

TEST(ThemeScriptSandbox, FindsTheScriptsFunctionsAfterOnInit) {
    struct Case {
        const char* script;
        const char* manifest;
        bool hasTick;
        std::vector<std::string> expected; // after start and two ticks
    } cases[] = {
        {"var n = 0;", "{}", false, {}},
        {"function onInit(m) { onTick = function () { Nimbrel.setCustom(0, m.koiCount, 0, 0, 0); }; }",
         R"({"koiCount": 4})",
         true,
         {"custom 0 4 0 0 0", "custom 0 4 0 0 0"}},
        {"function onInit() { Nimbrel.setCustom(5, arguments.length, 0, 0, 0); }",
         "{not json",
         false,
         {"custom 5 0 0 0 0"}},
        {"var calls = 0; Object.defineProperty(this, 'onTick', { get: function () { calls += 1;"
         "  var c = calls; return function () { Nimbrel.setCustom(2, c, 0, 0, 0); }; } });",
         "{}",
         true,
         {"custom 2 1 0 0 0", "custom 2 2 0 0 0"}},
        {"Nimbrel.triggerRipple(0.5, 0.5, 1); function onInit() { Nimbrel.triggerRipple(0.1, 0.1, 1); }",
         "{}",
         false,
         {"ripple 0.5 0.5 1", "ripple 0.1 0.1 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Recorder rec;
        auto sandbox = rec.start(c.script, generous(), c.manifest);
        ASSERT_NE(sandbox, nullptr);
        EXPECT_EQ(sandbox->hasTickFn(), c.hasTick);
        sandbox->invokeTick(0.016f, 1);
        sandbox->invokeTick(0.016f, 2);
        EXPECT_EQ(rec.actions, c.expected);
    }
}

TEST(ThemeScriptSandbox, RefusesScriptsThatCannotStart) {
    Recorder rec;
    EXPECT_EQ(rec.start("throw new Error('at start')"), nullptr);
    EXPECT_EQ(rec.start("throw 5"), nullptr);
    EXPECT_EQ(rec.start("function ("), nullptr);
    EXPECT_EQ(rec.start("import('/etc/passwd')"), nullptr);
    EXPECT_EQ(rec.start(std::string(ThemeScriptSandbox::kMaxScriptBytes + 1, ' ')), nullptr);
    EXPECT_NE(rec.start(std::string(ThemeScriptSandbox::kMaxScriptBytes, ' ')), nullptr);
    EXPECT_TRUE(rec.logs.empty());

    auto initThrows = rec.start("function onInit() { null.x; } function onTick() {}");
    ASSERT_NE(initThrows, nullptr);
    EXPECT_EQ(initThrows->consecutiveExceptionCount(), 1);
    EXPECT_FALSE(initThrows->isCircuitBroken());
}

TEST(ThemeScriptSandbox, ScriptReachesNothingOfTheHost) {
    Recorder rec;
    auto sandbox = rec.start(R"JS(
        var G = this;
        var standard = ['Object','String','Symbol','Number','Boolean','Array','Function','Date','RegExp',
            'Error','EvalError','RangeError','ReferenceError','SyntaxError','TypeError','URIError','Promise',
            'URL','URLSearchParams','SharedArrayBuffer','ArrayBuffer','DataView','WeakSet','Set','WeakMap','Map',
            'Int8Array','Uint8Array','Int16Array','Uint16Array','Int32Array','Uint32Array','Uint8ClampedArray',
            'Float32Array','Float64Array','Atomics','Math','JSON','Reflect','Proxy','undefined','NaN','Infinity',
            'eval','parseInt','parseFloat','isNaN','isFinite','decodeURI','decodeURIComponent','encodeURI',
            'encodeURIComponent','escape','unescape','Nimbrel','G','standard','onTick','check'];
        function check(i, ok) { if (ok) Nimbrel.setCustom(i % 7, i, 0, 0, 0); }
        function onTick() {
            var extra = Object.getOwnPropertyNames(G).filter(function (n) { return standard.indexOf(n) < 0; });
            check(0, extra.length === 0);
            check(1, ['print','console','gc','Qt','qsTr','XMLHttpRequest','require','importModule','globalThis']
                .every(function (n) { return typeof G[n] === 'undefined'; }));
            var names = Object.getOwnPropertyNames(Nimbrel).sort().join(',');
            check(2, names === 'playSound,setCustom,spawnParticles,triggerRipple' && Object.isFrozen(Nimbrel));
            Nimbrel.setCustom = null;
            Nimbrel.secret = 1;
            delete Nimbrel.playSound;
            check(3, typeof Nimbrel.setCustom === 'function' && Nimbrel.secret === undefined &&
                typeof Nimbrel.playSound === 'function');
            check(4, Nimbrel.triggerRipple(0.5, 0.5, 1) === undefined);
            var threw = false;
            try { eval("import('x')"); } catch (e) { threw = true; }
            check(5, threw);
        })JS");
    ASSERT_NE(sandbox, nullptr);
    sandbox->invokeTick(0.016f, 1);
    EXPECT_EQ(rec.actions, (std::vector<std::string>{
                               "custom 0 0 0 0 0", "custom 1 1 0 0 0", "custom 2 2 0 0 0", "custom 3 3 0 0 0",
                               "ripple 0.5 0.5 1", "custom 4 4 0 0 0", "custom 5 5 0 0 0"}));
    EXPECT_EQ(sandbox->consecutiveExceptionCount(), 0);
}

TEST(ThemeScriptSandbox, EighthExceptionInARowBreaksTheCircuit) {
    Recorder rec;
    auto sandbox = rec.start("var fail = true; function onTick() { if (fail) throw 1; }"
                             "function onPointer() { fail = !fail; Nimbrel.triggerRipple(0.5, 0.5, 1); }");
    ASSERT_NE(sandbox, nullptr);
    for (int i = 0; i < 7; ++i) {
        sandbox->invokeTick(0.016f, i);
    }
    EXPECT_EQ(sandbox->consecutiveExceptionCount(), 7);
    EXPECT_FALSE(sandbox->isCircuitBroken());

    sandbox->invokePointer(0.5f, 0.5f, true, "down"); // a clean call resets the count
    EXPECT_EQ(sandbox->consecutiveExceptionCount(), 0);
    sandbox->invokePointer(0.5f, 0.5f, true, "down");
    for (int i = 0; i < 7; ++i) {
        sandbox->invokeTick(0.016f, i);
    }
    EXPECT_FALSE(sandbox->isCircuitBroken());
    sandbox->invokeTick(0.016f, 8);
    EXPECT_TRUE(sandbox->isCircuitBroken());
    EXPECT_TRUE(sandbox->isContextReleased());
    EXPECT_EQ(
        rec.logs,
        (std::vector<std::string>{
            "[Nimbrel] ThemeScriptSandbox circuit breaker tripped after 8 consecutive JS exceptions."}));

    rec.actions.clear();
    sandbox->invokePointer(0.5f, 0.5f, true, "down");
    EXPECT_TRUE(rec.actions.empty());
    EXPECT_TRUE(workerEnds(*sandbox));
}

TEST(ThemeScriptSandbox, EndlessScriptIsInterruptedAndItsThreadEnds) {
    struct Case {
        const char* script;
        bool pointer;
        const char* line;
    } cases[] = {
        {"function onTick() { while (true) {} }", false,
         "[Nimbrel] ThemeScriptSandbox circuit breaker tripped: onTick exceeded 8ms budget."},
        {"function onPointer() { for (;;) { try { while (true) {} } catch (e) {} } }", true,
         "[Nimbrel] ThemeScriptSandbox circuit breaker tripped: onPointer exceeded 8ms budget."},
        {"while (true) {}", false,
         "[Nimbrel] ThemeScriptSandbox circuit breaker tripped: script init exceeded 45ms budget."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Recorder rec;
        ThemeScriptSandbox::Options options; // the product's budgets
        if (std::string_view(c.script).starts_with("function")) {
            options.startBudget = 60s;
        }
        auto sandbox = rec.start(c.script, options);
        ASSERT_NE(sandbox, nullptr);
        if (c.pointer) {
            sandbox->invokePointer(0.5f, 0.5f, true, "down");
        } else {
            sandbox->invokeTick(0.016f, 1);
        }
        EXPECT_TRUE(sandbox->isCircuitBroken());
        EXPECT_EQ(rec.logs, std::vector<std::string>{c.line});
        const long tid = sandbox->workerThreadId();
        ASSERT_NE(tid, 0);
        EXPECT_TRUE(workerEnds(*sandbox));
        EXPECT_TRUE(threadGone(tid));
        sandbox->invokeTick(0.016f, 2);
        EXPECT_EQ(rec.logs.size(), 1u);
    }
}

TEST(ThemeScriptSandbox, ReleasingInterruptsARunningScript) {
    Recorder rec;
    ThemeScriptSandbox::Options options = generous();
    options.callBudget = 1ms;
    auto sandbox = rec.start("function onTick() { while (true) {} }", options);
    ASSERT_NE(sandbox, nullptr);
    sandbox->invokeTick(0.016f, 1);
    const long tid = sandbox->workerThreadId();
    sandbox.reset(); // joins the interrupted worker
    EXPECT_TRUE(threadGone(tid));
}

TEST(ThemeScriptSandbox, CallsFromInsideACallbackReturnAtOnce) {
    int ticks = 0;
    std::unique_ptr<ThemeScriptSandbox> sandbox;
    ThemeScriptSandbox::Callbacks callbacks;
    callbacks.onTriggerRipple = [&](float, float, float) {
        ++ticks;
        sandbox->invokeTick(0.016f, 1);
    };
    sandbox = ThemeScriptSandbox::create("function onTick() { Nimbrel.triggerRipple(0.5, 0.5, 1); }", "{}",
                                         callbacks, generous());
    ASSERT_NE(sandbox, nullptr);
    sandbox->invokeTick(0.016f, 1);
    EXPECT_EQ(ticks, 1);
}

TEST(ThemeScriptSandbox, SceneFactoryMapsActionsOntoTheScene) {
    std::vector<std::string> seen;
    SceneScriptActions actions;
    actions.setCustom = [&](int slot, float x, float, float, float w) {
        seen.push_back("custom " + std::to_string(slot) + " " + Recorder::num(x) + " " + Recorder::num(w));
    };
    actions.spawnParticles = [&](int count, float x, float y, float sx, float sy, float s) {
        seen.push_back("spawn " + std::to_string(count) + " " + Recorder::num(x) + " " + Recorder::num(y) +
                       " " + Recorder::num(sx) + " " + Recorder::num(sy) + " " + Recorder::num(s));
    };
    actions.playSound = [&](const std::string& kind, float nx, float, float value, bool drag) {
        seen.push_back("sound " + kind + " " + Recorder::num(nx) + " " + Recorder::num(value) +
                       (drag ? " drag" : ""));
    };
    auto factory = ThemeScriptSandbox::sceneScriptFactory(generous());
    auto script =
        factory("function onPointer(x) { Nimbrel.setCustom(3, x, 0, 0, 4);"
                "Nimbrel.spawnParticles(0.25, 0.5, 5, 0.1, 0.2, -1); Nimbrel.triggerRipple(0.5, 0.5, 1);"
                "Nimbrel.playSound('pellet', 0.75, 0, 0.5, true); }",
                "{}", actions);
    ASSERT_NE(script, nullptr);
    script->invokePointer(0.5f, 0.5f, true, "down");
    EXPECT_EQ(seen, (std::vector<std::string>{"custom 3 0.5 4", "spawn 5 0.25 0.5 0.1 0.2 -1",
                                              "sound pellet 0.75 0.5 drag"}));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
