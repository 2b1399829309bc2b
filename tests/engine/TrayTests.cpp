// The status item in a real tray: trayer beside openbox on an X server of the test's own. What the
// test looks at is read from the X server itself: the icon's own window, found in the window tree
// once the tray has docked it, its place on the screen and its pixels.
#include "EngineShellTestSupport.h"

#include "tests/support/PrivateDisplay.h"
#include "tests/support/XWindowTree.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>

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

// The mean distance of the picture's pixels from its corner pixel (the panel behind the glyph: the
// glyph's corner lies outside its frame).
double contrast(const QImage& image) {
    if (image.isNull()) {
        return 0;
    }
    const QColor background = image.pixelColor(0, 0);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sum += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                   std::abs(c.blue() - background.blue());
        }
    }
    return sum / (image.width() * image.height());
}

TEST(EngineShellTray, TheItemSitsInTheTrayOpensItsMenuOnAClickAndDimsWhenPaused) {
    test_support::XWindowTree x;
    // openbox runs already (the test's display starts it and waits until it frames windows).
    auto tray = startOnDisplay(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype",
                                                          "pixel", "--width", "120", "--height", "32"});
    ASSERT_TRUE(tray->waitForStarted());
    ASSERT_TRUE(pumpUntil(
        [&] { return x.trayHasOwner() && x.trayPanelShown() && QSystemTrayIcon::isSystemTrayAvailable(); },
        60000ms));

    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(delegate->statusItem);
    EXPECT_TRUE(delegate->statusItem->isVisible());

    // Docked: the tray has taken the icon's window into its own and shows it.
    std::optional<xcb_window_t> icon;
    ASSERT_TRUE(pumpUntil(
        [&] { return (icon = x.dockedIcon(static_cast<std::uint32_t>(::getpid()))).has_value(); }, 60000ms));
    std::optional<QRect> place;
    ASSERT_TRUE(pumpUntil([&] { return (place = x.screenRect(*icon)) && place->width() > 4; }, 60000ms));

    // Drawn: the glyph stands out from the panel; fainter while paused, plain again after.
    double plain = 0;
    ASSERT_TRUE(pumpUntil([&] { return (plain = contrast(x.pixels(*icon))) > 20; }, 60000ms)) << plain;
    x.pixels(*icon).save(
        QString::fromStdString((std::filesystem::path(std::getenv("HOME")) / "tray-icon.png").string()));
    delegate->togglePause();
    double dimmed = plain;
    EXPECT_TRUE(pumpUntil([&] { return (dimmed = contrast(x.pixels(*icon))) < plain * 0.75; }, 60000ms))
        << plain << " " << dimmed;
    delegate->togglePause();
    EXPECT_TRUE(pumpUntil([&] { return contrast(x.pixels(*icon)) > dimmed * 1.2; }, 60000ms));

    // A click on the icon, where the X server has it, opens the status menu.
    place = x.screenRect(*icon);
    ASSERT_TRUE(place);
    const QPoint centre = place->center();
    const std::string click =
        "xdotool mousemove " + std::to_string(centre.x()) + " " + std::to_string(centre.y()) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    ASSERT_TRUE(pumpUntil([&] { return delegate->statusMenu->isVisible(); }, 60000ms));
    EXPECT_TRUE(delegate->isStatusMenuOpen);
    QImage shot;
    ASSERT_TRUE(pumpUntil(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
                QImage::Format_RGB32);
            return contrast(shot.copy(delegate->statusMenu->geometry())) > 20;
        },
        60000ms))
        << "the menu is drawn";
    shot.save(
        QString::fromStdString((std::filesystem::path(std::getenv("HOME")) / "tray-menu.png").string()));

    std::system("xdotool key Escape");
    EXPECT_TRUE(pumpUntil([&] { return !delegate->isStatusMenuOpen; }));
    delegate->performQuitCleanup();
    tray->kill();
    tray->waitForFinished();
}

std::unique_ptr<QProcess> startTrayer() {
    return startOnDisplay(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype",
                                                     "pixel", "--width", "120", "--height", "32"});
}

// The icon docked in the running tray and drawn there.
bool dockedAndDrawn(test_support::XWindowTree& x) {
    std::optional<xcb_window_t> icon;
    if (!pumpUntil([&] { return (icon = x.dockedIcon(static_cast<std::uint32_t>(::getpid()))).has_value(); },
                   60000ms)) {
        return false;
    }
    return pumpUntil(
        [&] {
            icon = x.dockedIcon(static_cast<std::uint32_t>(::getpid()));
            return icon && contrast(x.pixels(*icon)) > 20;
        },
        60000ms);
}

TEST(EngineShellTray, TheItemDocksInATrayThatStartsAfterTheEngineAndAgainWhenTheTrayRestarts) {
    test_support::XWindowTree x;
    ASSERT_FALSE(x.trayHasOwner());
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(delegate->statusItem);
    QCoreApplication::processEvents();
    EXPECT_FALSE(x.dockedIcon(static_cast<std::uint32_t>(::getpid())));

    auto tray = startTrayer();
    ASSERT_TRUE(tray->waitForStarted());
    EXPECT_TRUE(dockedAndDrawn(x)) << "docked in the tray that started after the engine";

    tray->kill();
    tray->waitForFinished();
    ASSERT_TRUE(pumpUntil([&] { return !x.trayHasOwner(); }, 60000ms));
    tray = startTrayer();
    ASSERT_TRUE(tray->waitForStarted());
    EXPECT_TRUE(dockedAndDrawn(x)) << "docked again in the restarted tray";

    delegate->performQuitCleanup();
    tray->kill();
    tray->waitForFinished();
}

} // namespace

int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(
        argc, argv, {.screen = "1024x600x24", .windowManager = true, .sessionBus = true},
        testsupport::TestApplication::widgets);
}
