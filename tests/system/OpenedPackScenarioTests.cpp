// Theme packs opened from the file manager: the program started through the launcher's command, with
// the files in its arguments, as a desktop starts it.
#include "DesktopSession.h"

#include "shared/localization/AppLocaleStrings.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <fstream>

namespace system_test {
namespace {

// The launcher entry's arguments for `files`: its Exec line after the program, with the file list's
// field code replaced by the files.
QStringList launcherArguments(const std::vector<fs::path>& files) {
    std::ifstream entry(NIMBREL_SOURCE_DIR "/engine/Nimbrel.desktop");
    std::string exec;
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind("Exec=", 0) == 0) {
            exec = line.substr(5);
        }
    }
    QStringList words = QString::fromStdString(exec).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList arguments;
    for (qsizetype index = 1; index < words.size(); ++index) {
        if (words[index] == QStringLiteral("%F")) {
            for (const fs::path& file : files) {
                arguments.push_back(QString::fromStdString(file.string()));
            }
        } else {
            arguments.push_back(words[index]);
        }
    }
    return arguments;
}

using OpenedPackScenario = DesktopSession;

// A theme folder with a title and a real picture, as a user downloads and unpacks one.
fs::path writeThemeFolder(const fs::path& folder, const std::string& id, const std::string& title) {
    fs::create_directories(folder);
    std::ofstream(folder / "theme.json")
        << nlohmann::json({{"id", id}, {"title", title}, {"background", {{"file", "bg.png"}}}}).dump();
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(QColor(30, 60, 90));
    picture.save(QString::fromStdString((folder / "bg.png").string()));
    return folder;
}

TEST_F(OpenedPackScenario, APackOpenedFromTheFileManagerIsAnnouncedInTheStudiosToastByName) {
    const fs::path first =
        writeThemeFolder(home() / "Downloads" / "Harbor Dusk", "harbor-dusk", "Harbor Dusk");
    const auto toast = AppLocaleStrings::forLanguage(AppLanguage::en).toast;

    // The engine not running yet: the toast waits for the studio the launch opens.
    startEngine(launcherArguments({first}));
    ASSERT_TRUE(studioOpens());
    ASSERT_TRUE(pumpUntil([&] { return !link.toasts.empty(); })) << "no toast";
    EXPECT_EQ(link.toasts, std::vector<std::string>{toast.themeAdded("Harbor Dusk")});
    EXPECT_GT(link.statesBeforeToast.front(), 0) << "the toast came before the studio had its state";
    EXPECT_TRUE(pumpUntil([&] { return link.latest && link.latest->activeThemeId == "harbor-dusk"; }));

    // The engine running: a second start hands the pack over, and the studio's toast names it.
    const fs::path second = writeThemeFolder(home() / "Downloads" / "Pine Rain", "pine-rain", "Pine Rain");
    auto launcher = startProgram(QStringLiteral("Nimbrel"), launcherArguments({second}));
    ASSERT_TRUE(launcher->waitForStarted());
    ASSERT_TRUE(pumpUntil([&] { return link.toasts.size() == 2; })) << "no second toast";
    EXPECT_EQ(link.toasts.back(), toast.themeAdded("Pine Rain"));
    EXPECT_TRUE(pumpUntil([&] { return link.latest && link.latest->activeThemeId == "pine-rain"; }));
    EXPECT_TRUE(pumpUntil([&] { return launcher->state() == QProcess::NotRunning; }));
}

TEST_F(OpenedPackScenario, ADamagedPackOpenedBeforeTheEngineRunsIsRefusedAboveTheStudioAndLeavesTheTrayFree) {
    const fs::path pack = home() / "Downloads" / "broken.nimpack";
    fs::create_directories(pack.parent_path());
    std::ofstream(pack) << "not a zip archive";
    const QStringList arguments = launcherArguments({pack});
    ASSERT_TRUE(arguments.contains(QString::fromStdString(pack.string())))
        << arguments.join(' ').toStdString();

    startEngine(arguments);
    ASSERT_TRUE(studioOpens());
    const std::string title(
        AppLocaleStrings::forLanguage(AppLanguage::en).system.errCannotInstallThemePackTitle);
    std::optional<xcb_window_t> alert;
    ASSERT_TRUE(pumpUntil([&] {
        for (xcb_window_t window : x.managedWindowsOf(enginePid())) {
            if (x.title(window) == title) {
                alert = window;
                return true;
            }
        }
        return false;
    })) << "no alert titled \""
        << title << "\"";

    // Above the studio's window, which came up after it, and transient for no window that isn't shown.
    const xcb_window_t studio = *studioWindow();
    const auto above = [&] {
        const std::vector<xcb_window_t> order = x.stackingOrder();
        const auto alertAt = std::find(order.begin(), order.end(), *alert);
        const auto studioAt = std::find(order.begin(), order.end(), studio);
        return alertAt != order.end() && studioAt != order.end() && alertAt > studioAt;
    };
    EXPECT_TRUE(pumpUntil(above)) << "the alert is below the studio's window";
    if (const std::optional<xcb_window_t> parent = x.transientFor(*alert); parent && *parent != x.root()) {
        EXPECT_TRUE(x.viewable(*parent)) << "transient for a hidden window";
    }

    // While it shows, a click on the tray's icon opens the status menu; Escape closes it.
    std::optional<xcb_window_t> icon;
    ASSERT_TRUE(pumpUntil([&] {
        icon = x.dockedIcon(enginePid());
        const std::optional<QRect> place = icon ? x.screenRect(*icon) : std::nullopt;
        return place && place->width() > 4 && place->height() > 4;
    }));
    // Each click a few pixels from the one before, so that two in quick succession are no double click.
    int shift = -4;
    const auto clickIcon = [&] {
        const std::optional<QRect> place = x.screenRect(*icon);
        shift = -shift;
        return place && std::system(("xdotool mousemove " + std::to_string(place->center().x() + shift) +
                                     " " + std::to_string(place->center().y() + shift) + " click 1")
                                        .c_str()) == 0;
    };
    // The status menu: a window of the engine's that the window manager leaves alone, beside the tray.
    const auto menuShown = [&] {
        for (xcb_window_t popup : x.popupsOf(enginePid())) {
            const std::optional<QRect> place = x.screenRect(popup);
            const std::optional<QRect> tray = x.screenRect(*icon);
            if (place && tray && place->width() > 40 && place->height() > 40 &&
                std::abs(place->center().x() - tray->center().x()) < place->width() + tray->width()) {
                return true;
            }
        }
        return false;
    };
    // A click the tray takes while it still places the icon is lost: a few tries, each on a deadline.
    const auto openMenu = [&] {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (clickIcon() && pumpUntil(menuShown, 20s)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(openMenu()) << "the tray's menu did not open while the alert shows";
    std::system("xdotool key Escape");
    EXPECT_TRUE(pumpUntil([&] { return !menuShown(); }));
    EXPECT_TRUE(above());

    // Dismissed, the menu opens as before and nothing was installed.
    ASSERT_TRUE(pressKeysIn(*alert, "Return"));
    EXPECT_TRUE(pumpUntil([&] { return !x.viewable(*alert); }));
    EXPECT_TRUE(openMenu()) << "the tray's menu did not open after the alert";
    std::system("xdotool key Escape");
    EXPECT_EQ(link.countOf("reloadAndActivateTheme"), 0u);
}

} // namespace
} // namespace system_test
