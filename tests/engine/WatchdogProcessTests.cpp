/*
 * Runs the built engine binary as real processes and checks that the user's desktop picture comes
 * back when the engine dies or quits. A Desktop gives a test a folder of its own with a staged
 * picture and a session flag naming an owner process. The test then spawns a watchdog on that pid,
 * or a whole engine that starts one, waits until the watchdog holds its pidfd, and only then sends
 * signals. Results are read from outside the processes: exit statuses, the pictures file and its
 * log of set calls. One further test checks command line parsing without starting a process.
 */
#include "engine/WallpaperSessionGuard.h"
#include "engine/WallpaperWatchdog.h"
#include "platform/DesktopPicturesFile.h"
#include "tests/support/EngineProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Guard = WallpaperSessionGuard;
using Clock = std::chrono::steady_clock;
using test_support::holdsPidfd;

namespace {

const std::string kEngine = NIMBREL_BUILD_DIR "/bin/Nimbrel";

// Reads to the end of the stream instead of asking for a size, which also suits /proc files, whose
// reported size is 0. A file that can't be opened gives an empty string, and the polling callers
// take that as "not yet".
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the function returns.
    std::ofstream(p, std::ios::binary) << text;
}

// Polls about every 5 ms. The condition must stop being asked once it holds, since some callers
// pass one with side effects, such as reaping a child.
template <typename Condition> bool waitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    // One last look after the deadline, so that a condition met during the final sleep still
    // counts and a limit of zero still checks once.
    return condition();
}

// Starts `argv` with the test's environment and `extra`: "NAME=value" replaces the test's own value,
// a bare "NAME" removes it.
pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view item(*entry);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&item](const std::string& e) {
            const std::string_view name = e.find('=') == std::string::npos
                                              ? std::string_view(e)
                                              : std::string_view(e).substr(0, e.find('='));
            // Only the names are compared, so "HOME=/x" in `extra` drops the inherited "HOME=..."
            // but leaves "HOMEPAGE=..." alone.
            return item.substr(0, item.find('=')) == name;
        });
        if (!replaced) {
            env.emplace_back(item);
        }
    }
    // Bare names have done their work in the loop above and must not reach the child as entries.
    std::copy_if(extra.begin(), extra.end(), std::back_inserter(env),
                 [](const std::string& e) { return e.find('=') != std::string::npos; });
    // The pointers are taken only once `env` is complete: a later push could reallocate it and
    // leave them dangling. Both arrays need the closing null pointer.
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (auto& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn doesn't search PATH, so the first argument has to be a path to the program.
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) {
        return -1;
    }
    return pid;
}

// The exit status once the process has ended within `limit`; none while it runs.
std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child runs and its pid once, on reaping it. That
    // call fills `status`, and the pid must not be waited for again.
    if (!waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
        return std::nullopt;
    }
    // A death by signal is reported as a shell would: SIGKILL, number 9, gives 137, so it can't
    // pass for the expected 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One desktop of the file backend with the user's picture, the engine's staged picture applied over
// it and the session owned by `owner`.
struct Desktop {
    fs::path root;
    fs::path file;
    fs::path mine;

    explicit Desktop(const std::string& name) {
        // TMPDIR has to be set. Names must differ between desktops, or they would share a pictures
        // file and its log.
        root = fs::path(std::getenv("TMPDIR")) / name;
        file = root / "desktop.json";
        mine = root / "Pictures" / "mine.jpg";
        spit(mine, "the user's own picture");
        spit(root / "theme" / "still.png", "the theme's picture");
        spit(file, nlohmann::json({{"default", mine.string()}}).dump());
    }
    // Has to lead the spawned process to the same pictures file and data folder that guard() uses
    // in the test process; otherwise the two would work on different sessions.
    std::vector<std::string> environment() const {
        return {"XDG_DATA_HOME=" + (root / "data").string(), "NIMBREL_DESKTOP_PICTURES=" + file.string()};
    }
    Guard guard() const {
        return Guard(std::make_shared<platform::DesktopPicturesFile>(file, std::vector<std::string>{}),
                     root / "data" / "Nimbrel");
    }
    void stageFor(pid_t owner) const {
        Guard g = guard();
        g.applyStaticWallpaperToAllScreens("koi", root / "theme" / "still.png");
        // Written after the picture is applied, so that the flag file ends up naming `owner` and
        // not the test process. The pid goes with its start time because a pid alone can be
        // reused. Call this while `owner` is running.
        Guard::writeFileAtomically(Guard::sessionFlagText({owner, Guard::processStartTime(owner)}),
                                   g.sessionFlagFile());
    }
    std::string shown() const {
        // Parses without exceptions: a missing or half-written file gives a discarded value and so
        // an empty string, which lets a test poll while another process writes the file.
        const auto mapping = nlohmann::json::parse(slurp(file), nullptr, false);
        return mapping.is_object() && mapping.contains("default") ? mapping["default"].get<std::string>()
                                                                  : "";
    }
    bool restored() const { return shown() == mine.string(); }
    // The set calls that gave the user's picture back.
    std::size_t restores() const {
        std::size_t count = 0;
        std::ifstream in(file.string() + ".log");
        for (std::string line; std::getline(in, line);) {
            const auto entry = nlohmann::json::parse(line, nullptr, false);
            // The comparison adds 1 or 0. Both the path and the result must match, so failed calls
            // and calls that set the staged picture don't count.
            count += entry.is_object() && entry["path"] == mine.string() && entry["result"] == "ok";
        }
        return count;
    }
};

pid_t startSleeper() {
    return spawn({"/bin/sleep", "120"});
}

} // namespace

TEST(WatchdogArguments, Parsing) {
    // Pins the edges of the accepted range: 2 is the smallest pid taken, and 2147483648 is one
    // more than a 32-bit signed int holds. One leading plus is allowed, two are not. With the
    // option given twice the first value decides, so the later "x" does no harm. Absent and
    // invalid both carry pid 0, so `kind` tells them apart.
    const std::vector<std::pair<std::vector<std::string>, WatchdogArguments>> cases = {
        {{"Nimbrel"}, {WatchdogArgumentsKind::absent, 0}},
        {{"Nimbrel", "--open-studio"}, {WatchdogArgumentsKind::absent, 0}},
        {{"Nimbrel", "--wallpaper-watchdog", "4321"}, {WatchdogArgumentsKind::processId, 4321}},
        {{"Nimbrel", "--wallpaper-watchdog", "+4321"}, {WatchdogArgumentsKind::processId, 4321}},
        {{"Nimbrel", "-x", "--wallpaper-watchdog", "2", "--wallpaper-watchdog", "x"},
         {WatchdogArgumentsKind::processId, 2}},
        {{"Nimbrel", "--wallpaper-watchdog"}, {WatchdogArgumentsKind::invalid, 0}},
        {{"Nimbrel", "--wallpaper-watchdog", ""}, {WatchdogArgumentsKind::invalid, 0}},
        {{"Nimbrel", "--wallpaper-watchdog", "1"}, {WatchdogArgumentsKind::invalid, 0}},
        {{"Nimbrel", "--wallpaper-watchdog", "0"}, {WatchdogArgumentsKind::invalid, 0}},
        {{"Nimbrel", "--wallpaper-watchdog", "-77"}, {WatchdogArgumentsKind::invalid, 0}},
        {{"Nimbrel", "--wallpaper-watchdog", "word"}, {WatchdogArgumentsKind::invalid, 0}},
        {{"Nimbrel", "--wallpaper-watchdog", "12ab"}, {WatchdogArgumentsKind::invalid, 0}},
        {{"Nimbrel", "--wallpaper-watchdog", "++5"}, {WatchdogArgumentsKind::invalid, 0}},
        {{"Nimbrel", "--wallpaper-watchdog", "2147483648"}, {WatchdogArgumentsKind::invalid, 0}},
    };
    for (const auto& [arguments, expected] : cases) {
        const auto parsed = parseWatchdogArguments(arguments);
        EXPECT_EQ(parsed.kind, expected.kind) << arguments.back();
        EXPECT_EQ(parsed.pid, expected.pid) << arguments.back();
    }
}

TEST(WatchdogProcess, AMalformedCommandLineExitsAtOnceAndTouchesNothing) {
    const Desktop desktop("malformed");
    const pid_t sleeper = startSleeper();
    desktop.stageFor(sleeper);
    for (const char* bad : {"1", "0", "-3", "word", "12ab"}) {
        const pid_t pid = spawn({kEngine, "--wallpaper-watchdog", bad}, desktop.environment());
        EXPECT_EQ(waitExit(pid, 30s), 0) << bad;
    }
    EXPECT_EQ(waitExit(spawn({kEngine, "--wallpaper-watchdog"}, desktop.environment()), 30s), 0);
    // The staged picture must still be showing. The spawned processes were given this desktop's
    // environment, so a mistaken restore would be seen here.
    EXPECT_FALSE(desktop.restored());
    test_support::signalProcess(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

// The engine's stand-in is killed with SIGKILL; each time, the watchdog gives the picture back and
// exits 0. Runs go twenty at a time, each on a desktop and support folder of its own.
TEST(WatchdogProcess, AKilledEngineGetsThePicturesBackEveryTime) {
    constexpr int kRuns = 100;
    constexpr int kAtOnce = 20;
    std::vector<double> latenciesMs;
    for (int batch = 0; batch < kRuns / kAtOnce; ++batch) {
        // The desktop sits behind a pointer because Desktop has no default constructor, while the
        // vector creates its runs empty and fills them afterwards.
        struct Run {
            std::unique_ptr<Desktop> desktop;
            pid_t engine = -1;
            pid_t watchdog = -1;
            Clock::time_point killed;
            std::optional<double> latencyMs;
        };
        std::vector<Run> runs(kAtOnce);
        for (int i = 0; i < kAtOnce; ++i) {
            Run& run = runs[i];
            // Numbered across batches, so batch 2 with i = 3 is "run43" and no folder is used
            // twice.
            run.desktop = std::make_unique<Desktop>("run" + std::to_string(batch * kAtOnce + i));
            run.engine = startSleeper();
            run.desktop->stageFor(run.engine);
            run.watchdog = spawn({kEngine, "--wallpaper-watchdog", std::to_string(run.engine)},
                                 run.desktop->environment());
        }
        for (Run& run : runs) {
            // The whole batch must be watching before the first kill. The latencies then measure
            // the reaction to a death and not the watchdog's startup.
            ASSERT_TRUE(waitFor([&] { return holdsPidfd(run.watchdog); }, 30s));
            ASSERT_FALSE(run.desktop->restored());
        }
        for (Run& run : runs) {
            test_support::signalProcess(run.engine, SIGKILL);
            ::waitpid(run.engine, nullptr, 0);
            run.killed = Clock::now();
        }
        const bool all = waitFor(
            [&] {
                bool done = true;
                for (Run& run : runs) {
                    // Each run is stamped at the first poll that finds its picture back, so a
                    // latency is only as fine as the polling interval plus the time to read the
                    // files. The loop goes through all runs without stopping early, or later ones
                    // would be stamped late.
                    if (!run.latencyMs && run.desktop->restored()) {
                        run.latencyMs =
                            std::chrono::duration<double, std::milli>(Clock::now() - run.killed).count();
                    }
                    done = done && run.latencyMs.has_value();
                }
                return done;
            },
            30s);
        EXPECT_TRUE(all);
        for (Run& run : runs) {
            EXPECT_EQ(waitExit(run.watchdog, 30s), 0);
            // Counted after the watchdog has been waited for, when it can add no more entries to
            // the log.
            EXPECT_EQ(run.desktop->restores(), 1u);
            if (run.latencyMs) {
                latenciesMs.push_back(*run.latencyMs);
            }
        }
    }
    // Must hold before the report, which reads the first and last elements. With 100 sorted values
    // the median printed is element 50, the upper of the two middle ones.
    ASSERT_EQ(latenciesMs.size(), static_cast<std::size_t>(kRuns));
    std::sort(latenciesMs.begin(), latenciesMs.end());
    std::printf("restored %zu of %d; ms after the kill: min %.0f, median %.0f, max %.0f\n",
                latenciesMs.size(), kRuns, latenciesMs.front(), latenciesMs[latenciesMs.size() / 2],
                latenciesMs.back());
}

// SIGINT and SIGHUP do nothing; SIGTERM lets the engine live on for the grace and then the watchdog
// exits 0 without a restore.
TEST(WatchdogProcess, SigtermWhileTheEngineLivesEndsTheWatchdogWithoutARestore) {
    const Desktop desktop("sigterm");
    const pid_t engine = startSleeper();
    desktop.stageFor(engine);
    const pid_t watchdog =
        spawn({kEngine, "--wallpaper-watchdog", std::to_string(engine)}, desktop.environment());
    ASSERT_TRUE(waitFor([&] { return holdsPidfd(watchdog); }, 30s));
    // Had either of these two signals ended the watchdog, the exit status below would be 130 or
    // 129 instead of 0.
    test_support::signalProcess(watchdog, SIGINT);
    test_support::signalProcess(watchdog, SIGHUP);
    const auto sent = Clock::now();
    test_support::signalProcess(watchdog, SIGTERM);
    EXPECT_EQ(waitExit(watchdog, 60s), 0);
    // A lower bound on the grace: leaving at once on SIGTERM would fail here. The clock starts
    // just before SIGTERM is sent, and the wait above sets the upper limit of 60 s.
    EXPECT_GE(Clock::now() - sent, 4500ms);
    EXPECT_FALSE(desktop.restored());
    EXPECT_EQ(desktop.restores(), 0u);
    test_support::signalProcess(engine, SIGKILL);
    ::waitpid(engine, nullptr, 0);
}

namespace {

// A connection of the test's own to the X server while engines come and go: an X server whose last
// client leaves resets itself, and an engine that connects during the reset can't start.
struct DisplayHold {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when connecting fails, and that too has to be released
    // with xcb_disconnect.
    ~DisplayHold() { xcb_disconnect(connection); }
};

// The real engine, started from the build tree (so it starts its own watchdog), on a desktop of its own.
struct RunningEngine {
    // Held by reference: the desktop must be declared before the engine, so that it outlives it.
    const Desktop& desktop;
    pid_t pid = -1;
    pid_t watchdog = -1;

    explicit RunningEngine(const Desktop& d) : desktop(d) {
        std::vector<std::string> env = desktop.environment();
        const fs::path state = desktop.root / "state";
        env.push_back("XDG_STATE_HOME=" + state.string());
        env.push_back("XDG_CACHE_HOME=" + (desktop.root / "cache").string());
        env.push_back("XDG_CONFIG_HOME=" + (desktop.root / "config").string());
        // Outside test mode, so that the log lands in the state folder.
        env.push_back("ORVANTA_TEST_MODE");
        pid = spawn({kEngine}, env);
    }
    // Cleans up when a failed assertion leaves the test early. A test that has already reaped the
    // engine sets `pid` to -1, so a number since reused is not signalled.
    ~RunningEngine() {
        if (pid > 0 && ::kill(pid, 0) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::string log() const { return slurp(desktop.root / "state" / "Nimbrel" / "logs" / "nimbrel.log"); }
    // The newline is part of the match, so a line still being written doesn't count. The log is
    // read afresh on every call.
    bool running() const { return log().find("] Engine running\n") != std::string::npos; }
    // The engine's child started with "--wallpaper-watchdog" and the engine's pid.
    pid_t findWatchdog() const {
        std::error_code ec;
        for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
            const std::string cmdline = slurp(it->path() / "cmdline");
            // /proc gives the arguments each ended by a NUL byte. Comparing the whole text, last
            // NUL included, keeps engine pid 432 from matching a watchdog for 4321. Entries
            // without a readable cmdline give an empty string and are passed over, so the name is
            // turned into a number only for a match.
            if (cmdline == kEngine + std::string(1, '\0') + kWatchdogOption + std::string(1, '\0') +
                               std::to_string(pid) + std::string(1, '\0')) {
                return std::stoi(it->path().filename().string());
            }
        }
        return -1;
    }
};

} // namespace

TEST(WatchdogProcess, TheEngineStartsItsWatchdogWhichRestoresAfterAKill) {
    // Declared first and so destroyed last: the connection stays open until the engine is gone.
    const DisplayHold display;
    const Desktop desktop("engine-killed");
    RunningEngine engine(desktop);
    ASSERT_TRUE(waitFor([&] { return engine.running(); }, 60s)) << engine.log();
    pid_t watchdog = -1;
    // The search is repeated until the watchdog exists and holds its pidfd; the assignment keeps
    // the pid found for the checks below.
    ASSERT_TRUE(waitFor([&] { return (watchdog = engine.findWatchdog()) > 0 && holdsPidfd(watchdog); }, 30s));
    // Possible only now, since the flag needs the pid of the running engine.
    desktop.stageFor(engine.pid);
    test_support::signalProcess(engine.pid, SIGKILL);
    ::waitpid(engine.pid, nullptr, 0);
    EXPECT_TRUE(waitFor([&] { return desktop.restored(); }, 30s));
    // The watchdog is the engine's child, reaped by init once the engine is gone.
    EXPECT_TRUE(waitFor([&] { return ::kill(watchdog, 0) != 0; }, 30s));
    EXPECT_EQ(desktop.restores(), 1u);
}

TEST(WatchdogProcess, ACleanQuitRestoresExactlyOnce) {
    const DisplayHold display;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // A fresh desktop for each signal, "clean-quit-15" for SIGTERM, keeps the restore counts
        // apart.
        const Desktop desktop(std::string("clean-quit-") + std::to_string(signal));
        RunningEngine engine(desktop);
        ASSERT_TRUE(waitFor([&] { return engine.running(); }, 60s)) << engine.log();
        pid_t watchdog = -1;
        ASSERT_TRUE(
            waitFor([&] { return (watchdog = engine.findWatchdog()) > 0 && holdsPidfd(watchdog); }, 30s));
        desktop.stageFor(engine.pid);
        test_support::signalProcess(engine.pid, signal);
        // An engine that died of the signal instead of quitting would give 128 plus its number,
        // 143 for SIGTERM.
        EXPECT_EQ(waitExit(engine.pid, 60s), 0);
        // waitExit may have reaped the engine, so the destructor must leave this pid alone.
        engine.pid = -1;
        EXPECT_TRUE(desktop.restored());
        // Killed and reaped by the engine before it exited: it can't restore a second time.
        EXPECT_NE(::kill(watchdog, 0), 0);
        EXPECT_EQ(desktop.restores(), 1u);
    }
}
