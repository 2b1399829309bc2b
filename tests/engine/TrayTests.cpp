// The status item in a real tray: trayer beside openbox on an X server of the test's own.
#include "EngineShellTestSupport.h"

#include "PrivateSessionBus.h"
#include "tests/stage/PrivateXServer.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>

#include <cstdlib>

namespace {

using namespace shell_test;

std::unique_ptr<QProcess> startOnDisplay(const QString& program, const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    return process;
}

// The mean distance of the area's pixels from the panel's background colour.
double contrast(const QImage& shot, const QRect& area, const QColor& background) {
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            sum += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                   std::abs(c.blue() - background.blue());
            ++n;
        }
    }
    return n ? sum / n : 0;
}

QImage grabScreen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(EngineShellTray, TheItemSitsInTheTrayOpensItsMenuOnAClickAndDimsWhenPaused) {
    auto windowManager = startOnDisplay(QStringLiteral("openbox"), {});
    auto tray = startOnDisplay(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype",
                                                          "pixel", "--width", "120", "--height", "32"});
    ASSERT_TRUE(tray->waitForStarted());
    ASSERT_TRUE(pumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));

    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(delegate->statusItem);
    EXPECT_TRUE(delegate->statusItem->isVisible());
    ASSERT_TRUE(pumpUntil([&] {
        const QRect r = delegate->statusItem->geometry();
        return r.width() > 4 && r.height() > 4;
    }));
    // The icon shows in the tray; it looks fainter when paused, and plain again when resumed. The
    // glyph's corner is outside its frame, so it shows the panel behind it.
    const auto iconContrast = [&] {
        const QRect icon = delegate->statusItem->geometry();
        const QImage shot = grabScreen();
        return contrast(shot, icon, shot.pixelColor(icon.topLeft()));
    };
    double plain = 0;
    ASSERT_TRUE(pumpUntil([&] { return (plain = iconContrast()) > 20; }, 20000ms)) << plain;
    delegate->togglePause();
    double dimmed = plain;
    EXPECT_TRUE(pumpUntil([&] { return (dimmed = iconContrast()) < plain * 0.75; }, 20000ms))
        << plain << " " << dimmed;
    delegate->togglePause();
    EXPECT_TRUE(pumpUntil([&] { return iconContrast() > dimmed * 1.2; }, 20000ms));

    // A click opens the status menu.
    const QPoint centre = delegate->statusItem->geometry().center();
    const std::string click =
        "xdotool mousemove " + std::to_string(centre.x()) + " " + std::to_string(centre.y()) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    ASSERT_TRUE(pumpUntil([&] { return delegate->statusMenu->isVisible(); }));
    EXPECT_TRUE(delegate->isStatusMenuOpen);
    pumpUntil([] { return false; }, 300ms);
    const QImage shot = grabScreen();
    ASSERT_TRUE(shot.save(
        QString::fromStdString((std::filesystem::path(std::getenv("HOME")) / "tray-menu.png").string())));
    const QRect menuArea = delegate->statusMenu->geometry();
    EXPECT_GT(contrast(shot, menuArea, QColor(0, 0, 0)), 60) << "the menu is drawn";

    std::system("xdotool key Escape");
    EXPECT_TRUE(pumpUntil([&] { return !delegate->isStatusMenuOpen; }));
    delegate->performQuitCleanup();
    tray->kill();
    windowManager->kill();
    tray->waitForFinished();
    windowManager->waitForFinished();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    shell_test::PrivateSessionBus bus;
    stagetest::PrivateXServer server("1024x600x24");
    if (server.display().empty()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
