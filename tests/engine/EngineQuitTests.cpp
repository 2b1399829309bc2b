// The engine and its studio quit for real while both draw: the stages on their render threads, the
// studio's live previews on its scene graph's thread. Every entry ends both programs, and the engine
// goes through its whole teardown to the end of its main instead of hanging in it.
#include "tests/support/EngineProcess.h"
#include "tests/support/XWindowTree.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::childrenNamed;
using test_support::processEnded;
using test_support::pumpUntil;
using test_support::readFile;

// The largest window of `windows` as it shows now; a null image without one.
QImage largestPicture(test_support::XWindowTree& x, const std::vector<xcb_window_t>& windows) {
    QImage largest;
    for (xcb_window_t window : windows) {
        QImage picture = x.pixels(window);
        if (picture.width() * picture.height() > largest.width() * largest.height()) {
            largest = std::move(picture);
        }
    }
    return largest;
}

// True once the largest of the windows that `windows` names shows a picture other than the one it
// showed first: something draws into it.
bool picturesChange(test_support::XWindowTree& x, const std::function<std::vector<xcb_window_t>()>& windows) {
    QImage first;
    return pumpUntil(
        [&] {
            const QImage now = largestPicture(x, windows());
            if (first.isNull() || now.size() != first.size()) {
                first = now;
                return false;
            }
            return now != first;
        },
        60s);
}

void runCtl(const QStringList& arguments) {
    QProcess tool;
    tool.setProgram(QStringLiteral(NIMBREL_BUILD_DIR "/bin/nimbrel-ctl"));
    tool.setArguments(arguments);
    tool.start();
    ASSERT_TRUE(tool.waitForStarted());
    ASSERT_TRUE(pumpUntil([&] { return tool.state() == QProcess::NotRunning; }));
    EXPECT_EQ(tool.exitCode(), 0);
}

TEST(EngineQuit, EveryQuitEndsBothProgramsWhileTheyDraw) {
    struct Entry {
        const char* what;
        std::function<void(QProcess& engine, long studio)> quit;
    };
    const std::vector<Entry> entries = {
        {"SIGTERM to the engine",
         [](QProcess& engine, long) { test_support::signalProcess(engine.processId(), SIGTERM); }},
        {"nimbrel-ctl quitEngine", [](QProcess&, long) { runCtl({QStringLiteral("quitEngine")}); }},
        {"the studio's Quit key",
         [](QProcess&, long studio) {
             EXPECT_TRUE(test_support::pressKeysInWindowOf(studio, QStringLiteral("ctrl+q")));
         }},
    };
    test_support::XWindowTree x;
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.what);
        fs::remove(test_support::engineLogFile());
        auto engine = test_support::startEngine({QStringLiteral("--open-studio")});
        ASSERT_TRUE(engine->waitForStarted());
        const auto enginePid = static_cast<std::uint32_t>(engine->processId());
        std::vector<long> studios;
        ASSERT_TRUE(pumpUntil(
            [&] { return (studios = childrenNamed(engine->processId(), "NimbrelStudio")).size() == 1; },
            60s));
        const long studio = studios.front();

        // The stage and a live preview are drawing when the quit comes.
        EXPECT_TRUE(picturesChange(x, [&] { return x.desktopWindowsOf(enginePid); })) << "the stage draws";
        EXPECT_TRUE(picturesChange(x, [&] {
            return x.ordinaryWindowsOf(static_cast<std::uint32_t>(studio));
        })) << "the studio's previews draw";

        entry.quit(*engine, studio);
        const bool ended = pumpUntil([&] { return engine->state() == QProcess::NotRunning; }, 60s);
        if (!ended) {
            engine->kill();
            engine->waitForFinished();
        }
        ASSERT_TRUE(ended) << "the engine is still running";
        EXPECT_EQ(engine->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(engine->exitCode(), 0);
        EXPECT_TRUE(pumpUntil([&] { return processEnded(studio); }));
        // The last line comes after the device and its threads went, just before the application.
        const std::string log = readFile(test_support::engineLogFile());
        const auto cleanup = log.find("] Quit cleanup done\n");
        ASSERT_NE(cleanup, std::string::npos);
        EXPECT_NE(log.find("] Engine stopped\n", cleanup), std::string::npos);
    }
}

} // namespace
