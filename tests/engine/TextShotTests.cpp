// The engine's own windows in every language: the status menu and its theme submenu, the update offer
// and the answers of a check. The pictures go to "screenshots" in the test's home for a person to look
// at; no text of them may be cut short.
#include "EngineShellTestSupport.h"

#include "shared/link/StudioIPCCommand.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/themes/CatalogAndUpdateManager.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/WidgetTextFit.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>
#include <nlohmann/json.hpp>

#include <fstream>
#include <mutex>

namespace {

using namespace shell_test;
namespace fs = std::filesystem;

std::string joined(const std::vector<std::string>& findings) {
    std::string text;
    for (const std::string& finding : findings) {
        text += finding + "\n";
    }
    return text;
}

// Opens `menu` where a tray at the screen's top right would, and waits until it is shown.
bool popUpAtTheTopRight(QMenu& menu) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    menu.popup(QPoint(area.right(), area.top()));
    return pumpUntil(
        [&] { return menu.isVisible() && menu.windowHandle() && menu.windowHandle()->isExposed(); });
}

TEST(EngineShellTexts, TheStatusMenuAndTheUpdateAlertsShowEveryTextWholeInEveryLanguage) {
    const fs::path home(std::getenv("HOME"));
    const fs::path shots = home / "screenshots";
    std::mutex lock;
    std::string version = "9.0.0";
    fs::create_directories(home / "server");
    std::optional<HttpsTestServer> server;
    server.emplace(home / "server", [&](const HttpsTestServer::Request& request) {
        if (request.path != "/updates/v1/linux.json") {
            return HttpsTestServer::Response{404, {}, {}};
        }
        std::lock_guard guard(lock);
        const bool newer = version != appShortVersion();
        const nlohmann::json manifest = {
            {"latestVersion", version},
            {"buildNumber", newer ? nlohmann::json(900) : nlohmann::json(appBuildNumber())},
            {"releaseNotes", ""},
            {"downloadURL", "https://downloads.nimbrel.example/linux/latest"}};
        return HttpsTestServer::Response{200, {}, manifest.dump()};
    });
    ::setenv("NIMBREL_TEST_CATALOG_BASE_URL", server->baseURL().c_str(), 1);
    ::setenv("NIMBREL_TEST_CA_FILE", server->certificateAuthorityFile().c_str(), 1);
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(trayOf(*delegate).statusMenu());

    // The language as the studio chooses it: the engine's texts, themes, Qt's translations and fonts.
    const auto chooseLanguage = [&](const std::string& code) {
        StudioIPCCommand command;
        command.action = "setAppLanguage";
        command.stringValue = code;
        delegate->handleStudioCommand(command);
        QCoreApplication::processEvents();
    };
    // Each answer a check gives, in its own alert, with the server as the step leaves it.
    const auto answerShot = [&](const std::string& name, QMessageBox* (TrayFrontend::*shown)() const) {
        const auto alert = [&] { return (trayOf(*delegate).*shown)(); };
        ASSERT_TRUE(pumpUntil([&] { return alert() && alert()->isVisible(); }, 30000ms)) << name;
        ASSERT_TRUE(
            pumpUntil([&] { return alert()->windowHandle() && alert()->windowHandle()->isExposed(); }));
        QCoreApplication::processEvents();
        text_fit::saveShot(*alert(), shots, name);
        EXPECT_EQ(joined(text_fit::cutTexts(*alert())), "") << name;
        alert()->close();
        ASSERT_TRUE(pumpUntil([&] { return !alert(); })) << name;
    };

    for (AppLanguage language : kAllAppLanguages) {
        const std::string code(rawValue(language));
        SCOPED_TRACE(code);
        chooseLanguage(code);

        QMenu& menu = *trayOf(*delegate).statusMenu();
        ASSERT_TRUE(popUpAtTheTopRight(menu)) << "the menu is not shown whole inside the screen";
        text_fit::saveShot(menu, shots, code + "-status-menu");
        EXPECT_EQ(joined(text_fit::cutMenuTexts(menu)), "");
        // The theme submenu, beside it.
        QMenu* themes = nullptr;
        for (QAction* action : menu.actions()) {
            if (action->menu() != nullptr) {
                themes = action->menu();
                menu.setActiveAction(action);
            }
        }
        ASSERT_NE(themes, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return themes->isVisible(); }));
        ASSERT_FALSE(themes->actions().isEmpty());
        text_fit::saveShot(*themes, shots, code + "-status-menu-themes");
        EXPECT_EQ(joined(text_fit::cutMenuTexts(*themes)), "");
        menu.hide();
        ASSERT_TRUE(pumpUntil([&] { return !menu.isVisible() && !themes->isVisible(); }));

        {
            std::lock_guard guard(lock);
            version = "9.0.0";
        }
        delegate->state().lastUpdaterStatusOverride.clear();
        delegate->checkUpdatesMenuAction();
        answerShot(code + "-update-offer", &TrayFrontend::updateOfferAlert);
        {
            std::lock_guard guard(lock);
            version = appShortVersion();
        }
        delegate->checkUpdatesMenuAction();
        answerShot(code + "-update-up-to-date", &TrayFrontend::updateAnswerAlert);
    }

    // A language another program (the studio) wrote to disk is taken in as the menu opens: the menu,
    // retitled while it opens, still shows whole inside the screen. The file is read outside test mode
    // only.
    chooseLanguage("en");
    for (const char* code : {"de", "fr", "ko"}) {
        SCOPED_TRACE(code);
        ::unsetenv("ORVANTA_TEST_MODE");
        const std::optional<fs::path> file = AppLocalization::languageFileURL();
        ASSERT_TRUE(file);
        std::ofstream(*file) << code << "\n";
        QMenu& menu = *trayOf(*delegate).statusMenu();
        const bool shown = popUpAtTheTopRight(menu);
        ::setenv("ORVANTA_TEST_MODE", "1", 1);
        ASSERT_TRUE(shown) << "the menu is not shown whole inside the screen";
        EXPECT_EQ(AppLocalization::shared().activeLanguage(), *appLanguageFromRawValue(code));
        EXPECT_EQ(joined(text_fit::cutMenuTexts(menu)), "");
        menu.hide();
        ASSERT_TRUE(pumpUntil([&] { return !menu.isVisible(); }));
    }

    // A check that could not be made, in every language.
    server.reset();
    for (AppLanguage language : kAllAppLanguages) {
        const std::string code(rawValue(language));
        SCOPED_TRACE(code);
        chooseLanguage(code);
        delegate->checkUpdatesMenuAction();
        answerShot(code + "-update-failed", &TrayFrontend::updateAnswerAlert);
    }
    chooseLanguage("en");
    delegate->performQuitCleanup();
}

} // namespace
