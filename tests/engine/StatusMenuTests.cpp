/*
 * Launches the engine's delegate with fresh defaults and checks its tray: the status menu, the
 * main menu, the update alerts and the drawn glyph. The menu tests flatten the live menu into rows
 * and compare them with rows built from the locale table. The update tests point the engine at a
 * local HTTPS server through environment variables, which must be set before a check starts.
 * Results that arrive through the event loop are awaited with pumpUntil. The environment and the
 * shared AppLocalization object belong to the whole process, so what one test sets there stays
 * until it is changed again.
 */
#include "EngineShellTestSupport.h"

#include "engine/tray/StatusBarGlyph.h"
#include "shared/kit/AppLogger.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/themes/CatalogAndUpdateManager.h"
#include "tests/support/HttpsTestServer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <nlohmann/json.hpp>

#include <QMenu>
#include <QPainter>

namespace {

using namespace shell_test;

// The update manifest a test's server answers with.
HttpsTestServer::Response manifestResponse(const std::string& version, const nlohmann::json& buildNumber,
                                           const std::string& downloadURL) {
    // The build number is taken as json, so a caller can pass a literal such as 900 or the running
    // build's own value in the same way.
    const nlohmann::json manifest = {{"latestVersion", version},
                                     {"buildNumber", buildNumber},
                                     {"releaseNotes", ""},
                                     {"downloadURL", downloadURL}};
    return HttpsTestServer::Response{200, {}, manifest.dump()};
}

// Points the engine's update checks at `server`, trusting its certificate.
void checkUpdatesAt(const HttpsTestServer& server) {
    ::setenv("NIMBREL_TEST_CATALOG_BASE_URL", server.baseURL().c_str(), 1);
    ::setenv("NIMBREL_TEST_CA_FILE", server.certificateAuthorityFile().c_str(), 1);
}

// One top-level menu entry reduced to the values the tests compare. The defaults make `{}` stand
// for a separator, and the defaulted equality covers every field, so a single wrong mark fails the
// comparison of the whole list.
struct Row {
    std::string title; // empty for a separator
    std::string shortcut;
    bool checkable = false;
    bool checked = false;
    bool submenu = false;
    bool operator==(const Row&) const = default;
};

// Lets a failed comparison print readable rows. The three flags come out as adjacent digits in the
// order checkable, checked, submenu: a muted sound entry ends in 110, the theme entry in 001.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{" << row.title << ", " << row.shortcut << ", " << row.checkable << row.checked
               << row.submenu << "}";
}

// Reads the entries from top to bottom without going down into submenus; a submenu only shows as
// the last flag of its row.
std::vector<Row> walk(const QMenu& menu) {
    std::vector<Row> rows;
    for (const QAction* action : menu.actions()) {
        // Each walk is also a check that nothing is greyed out, separators included. Being an
        // EXPECT, it lets the remaining rows be collected after a failure.
        EXPECT_TRUE(action->isEnabled());
        // QKeySequence::toString() gives the portable form by default, so shortcuts read "Ctrl+S"
        // whatever the language or platform.
        rows.push_back({action->isSeparator() ? "" : action->text().toStdString(),
                        action->shortcut().toString().toStdString(), action->isCheckable(),
                        action->isChecked(), action->menu() != nullptr});
    }
    return rows;
}

// The order of this list is the order the menu must have. Only the sound and pause marks vary with
// the arguments; launch at login is expected to be checkable and off.
std::vector<Row> expectedRows(AppLanguage language, bool muted, bool paused) {
    const auto m = AppLocaleStrings::forLanguage(language).menu;
    // A string_view does not convert to std::string implicitly, so the braced rows below need each
    // title built explicitly.
    const auto s = [](std::string_view v) { return std::string(v); };
    return {{s(m.openStudio), "Ctrl+,"},
            {s(m.switchTheme), "", false, false, true},
            {s(m.startSaverNow), "Ctrl+S"},
            {},
            {s(m.muteSound), "Ctrl+M", true, muted},
            {s(m.pause), "Ctrl+P", true, paused},
            {s(m.launchAtLogin), "", true, false},
            {s(m.checkUpdates), ""},
            {},
            {s(m.quitApp), "Ctrl+Q"}};
}

TEST(EngineShellStatusMenu, HoldsEveryItemInBothLanguagesWithItsMarks) {
    auto defaults = engine_test::freshDefaults();
    // Both settings are stored before the delegate is launched, so the first menu is already built
    // from them.
    defaults->set("NimbrelFirstRunOnboardedV1", true);
    defaults->set("AppLanguagePref", "en");
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(trayOf(*delegate).statusMenu());
    // Kept as a plain pointer so that the rebuild further down can be shown to reuse this very
    // object.
    const QMenu* menu = trayOf(*delegate).statusMenu();
    EXPECT_EQ(walk(*menu), expectedRows(AppLanguage::en, false, false));
    // The expected rows take their titles from the locale table, so they would follow a wrong
    // entry there. This literal pins one title independently.
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Open Nimbrel Studio…"));

    // The marks must change on the existing menu: nothing here rebuilds it between the toggles and
    // the next walk.
    delegate->toggleSound();
    delegate->togglePause();
    EXPECT_EQ(walk(*menu), expectedRows(AppLanguage::en, true, true));

    // A language change is taken in when the menu opens; the menu object stays the same.
    AppLocalization::shared().setPreference("de", false);
    // Called directly in place of opening the menu. Sound and pause were switched on before, so
    // the rebuilt German rows must still carry both marks.
    delegate->buildStatusMenu();
    EXPECT_EQ(trayOf(*delegate).statusMenu(), menu);
    EXPECT_EQ(walk(*menu), expectedRows(AppLanguage::de, true, true));
    // Shows that the German rows really differ from the English ones; with equal tables the check
    // above would prove nothing.
    EXPECT_NE(walk(*menu), expectedRows(AppLanguage::en, true, true));

    // The main menu follows the language too, its submenu titles fixed.
    ASSERT_TRUE(trayOf(*delegate).mainMenu());
    const auto tops = trayOf(*delegate).mainMenu()->actions();
    ASSERT_EQ(tops.size(), 3);
    EXPECT_EQ(tops[0]->text(), QString());
    EXPECT_EQ(tops[1]->text(), QStringLiteral("Edit"));
    EXPECT_EQ(tops[2]->text(), QStringLiteral("Window"));
    // The menu's actions are fetched again after this call rather than taken from `tops`, so the
    // checks do not depend on the earlier pointers staying valid.
    delegate->installMainMenu();
    const auto de = AppLocaleStrings::forLanguage(AppLanguage::de).menu;
    EXPECT_EQ(trayOf(*delegate).mainMenu()->actions()[0]->menu()->actions()[0]->text().toStdString(),
              de.quitApp);
    const auto edit = trayOf(*delegate).mainMenu()->actions()[1]->menu()->actions();
    // actions() counts separators too. The size is asserted first because the next line indexes
    // into the list.
    ASSERT_EQ(edit.size(), 7);
    EXPECT_EQ(edit[1]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    delegate->performQuitCleanup();
}

TEST(EngineShellStatusMenu, ALanguageChangedOnDiskRetitlesTheMenuAndThePlaylistWhenTheMenuOpens) {
    auto defaults = engine_test::freshDefaults();
    defaults->set("NimbrelFirstRunOnboardedV1", true);
    defaults->set("AppLanguagePref", "en");
    AppLocalization::shared().setPreference("en", false);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_FALSE(delegate->state().musicPlaylist.empty());
    // Reads the playlist anew on each call and returns copies, so the English titles survive the
    // retitling and can be compared with the German ones.
    const auto titles = [&] {
        std::vector<std::string> all;
        for (const auto& track : delegate->state().musicPlaylist) {
            all.push_back(track.title);
        }
        return all;
    };
    const std::vector<std::string> english = titles();

    // The language file is read outside test mode only; another program (the studio) wrote it.
    ::unsetenv("ORVANTA_TEST_MODE");
    const auto file = AppLocalization::languageFileURL();
    ASSERT_TRUE(file);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the menu opening reads it.
    std::ofstream(*file) << "de\n";
    delegate->statusMenuWillOpen();
    ::setenv("ORVANTA_TEST_MODE", "1", 1);
    EXPECT_EQ(AppLocalization::shared().activeLanguage(), AppLanguage::de);
    EXPECT_EQ(walk(*trayOf(*delegate).statusMenu()), expectedRows(AppLanguage::de, false, false));
    const std::vector<std::string> german = titles();
    ASSERT_EQ(german.size(), english.size());
    EXPECT_NE(german, english);
    // Only looks for the built-in name within the first title, so other text around it does not
    // matter.
    const std::string de0(AppLocaleStrings::forLanguage(AppLanguage::de).mixer.builtinTrack0Title);
    EXPECT_NE(german.front().find(de0), std::string::npos) << german.front();
    delegate->statusMenuDidClose();
    // The localization object outlives this delegate; without this, German would carry over to
    // later tests in the same process.
    AppLocalization::shared().setPreference("en", false);
    delegate->performQuitCleanup();
}

// A check that finds a newer version offers its download page, opened with the desktop's handler (the
// test's own xdg-open); a download address that is not a web page is never offered.
TEST(EngineShellStatusMenu, ANewerVersionFoundOffersItsDownloadPage) {
    namespace fs = std::filesystem;
    const fs::path home(std::getenv("HOME"));
    const fs::path opened = home / "opened.txt";
    engine_test::writeFile(home / "bin" / "xdg-open",
                           "#!/bin/sh\necho \"$@\" >> '" + opened.string() + "'\n");
    fs::permissions(home / "bin" / "xdg-open", fs::perms::owner_all);
    ::setenv("PATH", ((home / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);

    // Guards downloadURL, which the server's handler reads and the test rewrites between the two
    // checks.
    std::mutex lock;
    std::string downloadURL = "file:///bin/sh";
    fs::create_directories(home / "server");
    HttpsTestServer server(home / "server", [&](const HttpsTestServer::Request& request) {
        std::lock_guard guard(lock);
        if (request.path != "/updates/v1/linux.json") {
            return HttpsTestServer::Response{404, {}, {}};
        }
        return manifestResponse("9.0.0", 900, downloadURL);
    });
    checkUpdatesAt(server);
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    AppLocalization::shared().setPreference("en", false);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();

    delegate->checkUpdatesMenuAction();
    // The status naming 9.0.0 proves that the check finished and found the newer version. Only
    // then does a missing offer mean that the address was refused.
    ASSERT_TRUE(pumpUntil(
        [&] { return delegate->state().lastUpdaterStatusOverride.find("9.0.0") != std::string::npos; },
        30000ms));
    // Gives events already queued a turn, so an offer posted along with the status would be seen
    // by the next line.
    QCoreApplication::processEvents();
    EXPECT_FALSE(trayOf(*delegate).updateOfferAlert()) << "a file address is not offered";

    {
        // The inner scope releases the lock before the second check starts; held any longer, it
        // would block the handler that has to answer that check.
        std::lock_guard guard(lock);
        downloadURL = "https://nimbrel.example/download/linux";
    }
    delegate->state().lastUpdaterStatusOverride.clear();
    delegate->checkUpdatesMenuAction();
    ASSERT_TRUE(pumpUntil(
        [&] {
            return trayOf(*delegate).updateOfferAlert() && trayOf(*delegate).updateOfferAlert()->isVisible();
        },
        30000ms));
    EXPECT_NE(trayOf(*delegate).updateOfferAlert()->text().indexOf(QStringLiteral("9.0.0")), -1);
    // The host the button opens is shown before it is pressed.
    EXPECT_EQ(trayOf(*delegate).updateOfferAlert()->informativeText(),
              QStringLiteral("The download page is on nimbrel.example."));
    QAbstractButton* download = nullptr;
    // The button is found by its role, which leaves its label to be checked separately below.
    for (QAbstractButton* button : trayOf(*delegate).updateOfferAlert()->buttons()) {
        if (trayOf(*delegate).updateOfferAlert()->buttonRole(button) == QMessageBox::AcceptRole) {
            download = button;
        }
    }
    ASSERT_TRUE(download);
    EXPECT_EQ(download->text(), QStringLiteral("Download…"));
    download->click();
    EXPECT_TRUE(
        pumpUntil([&] { return readFile(opened) == "https://nimbrel.example/download/linux\n"; }, 30000ms))
        << readFile(opened);
    EXPECT_TRUE(pumpUntil([&] { return !trayOf(*delegate).updateOfferAlert(); }));
    delegate->performQuitCleanup();
}

// "Check for Updates…" from the status item answers there whatever the check found: up to date, or that
// the check could not be made (never "up to date" then), and the log says why.
TEST(EngineShellStatusMenu, ACheckFromTheStatusItemShowsItsAnswerWhenNoUpdateIsFound) {
    namespace fs = std::filesystem;
    const fs::path home(std::getenv("HOME"));
    fs::create_directories(home / "server");
    // Held in an optional so that the server can be shut down halfway through while the delegate
    // keeps running.
    std::optional<HttpsTestServer> server;
    server.emplace(home / "server", [](const HttpsTestServer::Request& request) {
        if (request.path != "/updates/v1/linux.json") {
            return HttpsTestServer::Response{404, {}, {}};
        }
        // Offers exactly the version and build that are running, so the check succeeds but finds
        // nothing newer.
        return manifestResponse(appShortVersion(), appBuildNumber(),
                                "https://nimbrel.example/download/linux");
    });
    checkUpdatesAt(*server);
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    AppLocalization::shared().setPreference("en", false);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    // Gives an empty string while the alert is missing or hidden, so a wait for a given text also
    // waits for the alert to be visible.
    const auto answer = [&]() -> QString {
        QMessageBox* const alert = trayOf(*delegate).updateAnswerAlert();
        return alert && alert->isVisible() ? alert->text() : QString();
    };

    // The running build: up to date.
    delegate->checkUpdatesMenuAction();
    const QString upToDate = QString::fromStdString("Up to date (v" + appShortVersion() + ")");
    EXPECT_TRUE(pumpUntil([&] { return answer() == upToDate; }, 30000ms)) << answer().toStdString();
    EXPECT_FALSE(trayOf(*delegate).updateOfferAlert());
    ASSERT_TRUE(trayOf(*delegate).updateAnswerAlert());
    trayOf(*delegate).updateAnswerAlert()->close();
    // The alert must be gone before the next part, which takes its absence as proof that the
    // studio's check opened none.
    ASSERT_TRUE(pumpUntil([&] { return !trayOf(*delegate).updateAnswerAlert(); }));

    // A check the studio asks for answers in the studio only.
    delegate->state().lastUpdaterStatusOverride.clear();
    delegate->checkForUpdates();
    ASSERT_TRUE(pumpUntil([&] { return !delegate->state().lastUpdaterStatusOverride.empty(); }, 30000ms));
    QCoreApplication::processEvents();
    EXPECT_FALSE(trayOf(*delegate).updateAnswerAlert());

    // The host refuses the connection: the check could not be made.
    server.reset();
    const fs::path log = AppLogger::shared().logFileURLOnDisk();
    delegate->checkUpdatesMenuAction();
    EXPECT_TRUE(pumpUntil(
        [&] {
            return answer() == QStringLiteral("Could not check for updates. Check your internet "
                                              "connection and try again.");
        },
        30000ms))
        << answer().toStdString();
    // The status line falls back to naming the current version, a different wording from the "Up
    // to date" of a successful check.
    EXPECT_EQ(delegate->state().lastUpdaterStatusOverride, "Current version (v" + appShortVersion() + ")");
    // Entries may still be buffered, so they are written out before the file is read.
    AppLogger::shared().flushNow();
    EXPECT_NE(readFile(log).find("Update check failed: the update host could not be reached"),
              std::string::npos)
        << readFile(log);
    delegate->performQuitCleanup();
}

// The offer of a newer version takes the main menu's keys, as the engine's other alerts do.
TEST(EngineShellStatusMenu, CtrlQInTheUpdateOfferQuits) {
    namespace fs = std::filesystem;
    const fs::path home(std::getenv("HOME"));
    fs::create_directories(home / "server");
    HttpsTestServer server(home / "server", [](const HttpsTestServer::Request&) {
        return manifestResponse("9.0.0", 900, "https://nimbrel.example/download/linux");
    });
    checkUpdatesAt(server);
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    AppLocalization::shared().setPreference("en", false);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    delegate->checkUpdatesMenuAction();
    const auto offer = [&] { return trayOf(*delegate).updateOfferAlert(); };
    ASSERT_TRUE(pumpUntil([&] { return offer() && offer()->isVisible(); }, 30000ms));
    // Qt matches window shortcuts against the active window, so the offer has to be active before
    // the key is sent to it.
    makeActiveWindow(offer());
    QTest::keyClick(offer(), Qt::Key_Q, Qt::ControlModifier);
    // The quit is recognised by its effect: the desktop pictures report a clean restore.
    EXPECT_TRUE(pumpUntil([&] { return delegate->desktopPictures().didCleanlyRestoreOnQuit(); }, 30000ms));
    if (offer()) {
        offer()->close();
    }
}

TEST(EngineShellStatusMenu, TheOpenMarkIsClearedOnEveryClose) {
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    QMenu* menu = trayOf(*delegate).statusMenu();
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }));
    EXPECT_TRUE(delegate->statusMenuIsOpen());
    // A language change while open rebuilds the same menu; its close still clears the mark.
    delegate->buildStatusMenu();
    menu->hide();
    ASSERT_TRUE(pumpUntil([&] { return !menu->isVisible(); }));
    EXPECT_FALSE(delegate->statusMenuIsOpen());
    // An opening whose close is never reported: the time-out clears the mark.
    Q_EMIT menu->aboutToShow();
    // Only the signal was emitted and the menu is not shown, so no hide will follow to clear the
    // mark.
    EXPECT_TRUE(delegate->statusMenuIsOpen());
    ASSERT_TRUE(trayOf(*delegate).statusMenuOpenTimeout());
    EXPECT_TRUE(trayOf(*delegate).statusMenuOpenTimeout()->isActive());
    // With an interval of 0 the timer fires on the next turn of the event loop, which spares the
    // test the real waiting time.
    trayOf(*delegate).statusMenuOpenTimeout()->setInterval(0);
    trayOf(*delegate).statusMenuOpenTimeout()->start();
    EXPECT_TRUE(pumpUntil([&] { return !delegate->statusMenuIsOpen(); }));
    delegate->performQuitCleanup();
}

// Counts the pixels whose colour is near `ink` with at least `alpha`.
int inkPixels(const QImage& image, const QColor& ink, int minimumAlpha) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Blue is not compared. Red and green must each differ by less than 40, so an ink
            // value of 30 accepts 0 to 69 and one of 240 accepts 201 to 255.
            if (c.alpha() >= minimumAlpha && std::abs(c.red() - ink.red()) < 40 &&
                std::abs(c.green() - ink.green()) < 40) {
                ++count;
            }
        }
    }
    return count;
}

TEST(EngineShellStatusMenu, TheGlyphIsDrawnInThePanelColourAndDimsWhenPaused) {
    // The pictures stay in the test's home for a look: <home>/status-glyph/{light,dark}.png.
    const std::filesystem::path out = std::filesystem::path(std::getenv("HOME")) / "status-glyph";
    std::filesystem::create_directories(out);
    struct Panel {
        const char* name;
        QColor background;
        QColor ink;
    };
    for (const Panel& panel : {Panel{"light", QColor(236, 236, 236), QColor(30, 30, 30)},
                               Panel{"dark", QColor(34, 34, 38), QColor(240, 240, 240)}}) {
        SCOPED_TRACE(panel.name);
        const int size = 64;
        const QImage glyph = renderStatusBarGlyph(size, panel.ink);
        // Twice as wide as the glyph: the plain drawing goes on the left half and the dimmed icon
        // on the right, for comparison in one picture.
        QImage onPanel(size * 2, size, QImage::Format_ARGB32);
        onPanel.fill(panel.background);
        {
            // The painter lives in its own scope so that it has finished with the image before the
            // image is saved.
            QPainter painter(&onPanel);
            painter.drawImage(0, 0, glyph);
            painter.drawPixmap(size, 0, makeStatusBarIcon(panel.ink, true).pixmap(size, size));
        }
        ASSERT_TRUE(
            onPanel.save(QString::fromStdString((out / (std::string(panel.name) + ".png")).string())));

        // Grid points (y up) to pixels.
        const auto at = [&](double gx, double gy) {
            // The grid is 18 units wide and high, with y flipped. At size 64 the point (8.95,
            // 13.5) becomes pixel (31, 16).
            return glyph.pixelColor(static_cast<int>(gx / 18 * size),
                                    static_cast<int>((18 - gy) / 18 * size));
        };
        EXPECT_GT(at(8.95, 13.5).alpha(), 240) << "the moon";
        EXPECT_LT(at(4.0, 15.0).alpha(), 10) << "the sky";
        // 0.76 * 255 is 193.8, so an alpha from 182 to 205 passes: the band is translucent, unlike
        // the moon.
        EXPECT_NEAR(at(2.5, 8.5).alpha(), 0.76 * 255, 12) << "the wave band";
        EXPECT_GT(at(9.0, 5.6).alpha(), 240) << "the reflection";
        EXPECT_GT(at(1.25, 9.0).alpha(), 200) << "the frame";
        EXPECT_LT(at(0.2, 9.0).alpha(), 10) << "outside the frame";
        // A tenth of the 64 by 64 image, 409 in integer division, must be exceeded, so a few stray
        // pixels do not count as a glyph.
        EXPECT_GT(inkPixels(glyph, panel.ink, 200), size * size / 10);

        // Dimmed: the same shape, fainter.
        const QImage dimmed = makeStatusBarIcon(panel.ink, true).pixmap(size, size).toImage();
        const QImage plain = makeStatusBarIcon(panel.ink, false).pixmap(size, size).toImage();
        // Together these three checks bound the dimming: no ink pixel reaches alpha 200 as in the
        // plain icon, yet more than 409 still reach 60, so the shape stays visible.
        EXPECT_EQ(inkPixels(dimmed, panel.ink, 200), 0);
        EXPECT_GT(inkPixels(plain, panel.ink, 200), 0);
        EXPECT_GT(inkPixels(dimmed, panel.ink, 60), size * size / 10);
    }
}

} // namespace
