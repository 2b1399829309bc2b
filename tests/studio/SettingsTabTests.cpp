/*
 * Tests the settings tab on two levels: the menu titles and values the view model computes by
 * itself, and the controls in a real window bound to that model. The menu tests need no window;
 * those that depend on the system languages replace the locale variables for a while. The window
 * tests set starting values on the model, call present(), and then click items found by name or
 * label. Recording callbacks turn each command into one line of text, so a whole session can be
 * compared with an ordered list. The opposite direction is checked by changing the model and
 * reading the properties of the QML items.
 */
#include "platform/QtText.h"
#include "shared/localization/AppLocaleStrings.h"
#include "tests/studio/StudioWindowFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Sets the locale variables for one test and puts the old values back after it.
class LocaleVariables {
public:
    // Clears all four variables before setting the given ones, so that a value from the session,
    // such as LC_ALL, cannot influence the result. An argument left out means that its variable
    // stays unset.
    explicit LocaleVariables(std::optional<std::string> language, std::optional<std::string> lang = {}) {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // Copied before the variable is removed, because the pointer from getenv need not
            // survive that. An unset variable is kept as nullopt, which differs from one set to an
            // empty string.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        if (language) {
            ::setenv("LANGUAGE", language->c_str(), 1);
        }
        if (lang) {
            ::setenv("LANG", lang->c_str(), 1);
        }
    }
    // Variables that did not exist before are removed again rather than left empty.
    ~LocaleVariables() {
        // Relies on the constructor having pushed exactly one entry per name, in the order of
        // kNames.
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i]) {
                ::setenv(kNames[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(kNames[i]);
            }
        }
    }

private:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

// Writes a divider as a dash, so that its place among the titles is compared as well.
QStringList titlesOf(const QVariantList& items) {
    QStringList titles;
    for (const QVariant& item : items) {
        const QVariantMap map = item.toMap();
        titles.append(map.value("divider").toBool() ? QStringLiteral("—") : map.value("title").toString());
    }
    return titles;
}

// An item without a value, such as the divider, contributes an invalid QVariant, so the positions
// still match those of the titles.
QVariantList valuesOf(const QVariantList& items) {
    QVariantList values;
    for (const QVariant& item : items) {
        values.append(item.toMap().value("value"));
    }
    return values;
}

TEST(SettingsMenus, LanguageTitleFollowsThePreferenceAndTheSystemLanguages) {
    StudioViewModel vm;
    const auto& en = AppLocaleStrings::forLanguage(AppLanguage::en).settings;
    vm.setAppLanguagePref("system");
    {
        // LANGUAGE is a list in order of preference and goes before LANG, so "de:en" names German
        // although LANG is English.
        const LocaleVariables locale("de:en", "en_US.UTF-8");
        EXPECT_EQ(vm.languageMenuTitle(), platform::qtString(en.languageAutoOption("Deutsch")));
    }
    {
        // None of Swedish, Finnish and Norwegian is among the menu's languages, so the automatic
        // choice ends at English.
        const LocaleVariables locale("sv:fi", "nb_NO.UTF-8");
        EXPECT_EQ(vm.languageMenuTitle(), platform::qtString(en.languageAutoOption("English")));
    }
    vm.setAppLanguagePref("ko");
    vm.setActiveLanguage(AppLanguage::ko);
    EXPECT_EQ(vm.languageMenuTitle(), QString::fromUtf8("한국어"));
    // A preference the studio does not know shows the language in force.
    vm.setAppLanguagePref("xx-unknown");
    vm.setActiveLanguage(AppLanguage::en);
    EXPECT_EQ(vm.languageMenuTitle(), "English");

    // The automatic entry names the system's language, Japanese here, while its wording stays in
    // the active language, English.
    const LocaleVariables locale("ja");
    const QVariantList items = vm.languageMenuItems();
    const QStringList expectedTitles{platform::qtString(en.languageAutoOption("日本語")),
                                     QString::fromUtf8("—"),
                                     "English",
                                     QString::fromUtf8("한국어"),
                                     QString::fromUtf8("日本語"),
                                     QString::fromUtf8("简体中文"),
                                     QString::fromUtf8("繁體中文"),
                                     "Deutsch",
                                     QString::fromUtf8("Français"),
                                     QString::fromUtf8("Español"),
                                     QString::fromUtf8("Português (Brasil)"),
                                     "Italiano"};
    EXPECT_EQ(titlesOf(items), expectedTitles);
    // These run parallel to the titles: the invalid value in second place belongs to the divider.
    const QVariantList expectedValues{"system",  QVariant(), "en", "ko", "ja",    "zh-Hans",
                                      "zh-Hant", "de",       "fr", "es", "pt-BR", "it"};
    EXPECT_EQ(valuesOf(items), expectedValues);
}

TEST(SettingsMenus, SaverDelayAndDisplayTitlesFallBackToNeverAndAllDisplays) {
    StudioViewModel vm;
    const auto& en = AppLocaleStrings::forLanguage(AppLanguage::en).settings;
    // Only the delays the menu offers have a title of their own. 120 lies between two of them and
    // is not rounded to either; -60 and 3600 lie outside and also read as "never".
    const std::vector<std::pair<qint64, QString>> delays{
        {0, platform::qtString(en.saverIdleNever)},        {60, platform::qtString(en.saverIdleMinutes(1))},
        {120, platform::qtString(en.saverIdleNever)},      {180, platform::qtString(en.saverIdleMinutes(3))},
        {300, platform::qtString(en.saverIdleMinutes(5))}, {600, platform::qtString(en.saverIdleMinutes(10))},
        {-60, platform::qtString(en.saverIdleNever)},      {3600, platform::qtString(en.saverIdleNever)},
    };
    for (const auto& [seconds, title] : delays) {
        EXPECT_EQ(vm.saverIdleTitle(seconds), title) << seconds;
    }
    EXPECT_EQ(valuesOf(vm.saverIdleMenuItems()), (QVariantList{0, 60, 180, 300, 600}));

    // No displays: only "All displays".
    EXPECT_EQ(titlesOf(vm.saverTargetDisplayMenuItems()),
              QStringList{platform::qtString(en.saverAllDisplays)});
    // Two displays of one name stay two items, each with its own key.
    vm.setDisplays({{"k1", "DELL U2720Q"}, {"k2", "DELL U2720Q"}});
    EXPECT_EQ(titlesOf(vm.saverTargetDisplayMenuItems()),
              (QStringList{platform::qtString(en.saverAllDisplays), "DELL U2720Q", "DELL U2720Q"}));
    // The keys tell apart what the titles cannot: both displays read the same, but choosing the
    // third item means k2.
    EXPECT_EQ(valuesOf(vm.saverTargetDisplayMenuItems()), (QVariantList{"all", "k1", "k2"}));
    vm.setSaverTargetDisplay("k2");
    EXPECT_EQ(vm.saverTargetDisplayTitle(), "DELL U2720Q");
    // An unplugged display reads as all displays, and the key is kept.
    vm.setSaverTargetDisplay("gone");
    EXPECT_EQ(vm.saverTargetDisplayTitle(), platform::qtString(en.saverAllDisplays));
    EXPECT_EQ(vm.saverTargetDisplay(), "gone");
}

// The settings tab in the window, its callbacks recorded.
class SettingsTab : public StudioWindowFixture {
protected:
    // Selects the tab before any window is presented, so that present() opens directly on the
    // settings.
    void SetUp() override {
        StudioWindowFixture::SetUp();
        vm.selectTab(StudioTab::system);
    }

    // Replaces the model's callbacks with ones that append a line such as "setSaverSeconds 600" to
    // `sent`; switches are written as 1 or 0. Tests that want no worker simply do not call it.
    void record() {
        vm.onSetAppLanguage = [this](std::string code) { sent.push_back("setAppLanguage " + code); };
        vm.onSetLaunchAtLogin = [this](bool on) {
            sent.push_back(std::string("setLaunchAtLogin ") + (on ? "1" : "0"));
        };
        vm.onOpenLoginItemsSettings = [this] { sent.push_back("openLoginItems"); };
        vm.onUpdateBool = [this](std::string key, bool on) {
            sent.push_back("updateBool " + key + " " + (on ? "1" : "0"));
        };
        // The one recorder that also stores its value in the model, which lets a test see the
        // selected segment move. The others only write their line.
        vm.onSetQuality = [this](std::string tier) {
            vm.setQualityTier(tier);
            sent.push_back("setQuality " + tier);
        };
        vm.onSetBatterySaverPolicy = [this](qint64 v) {
            sent.push_back("setBatterySaverPolicy " + std::to_string(v));
        };
        vm.onSetSleepPolicy = [this](qint64 v) { sent.push_back("setSleepPolicy " + std::to_string(v)); };
        vm.onSetSaverSeconds = [this](qint64 v) { sent.push_back("setSaverSeconds " + std::to_string(v)); };
        vm.onSetSaverDisplay = [this](std::string key) { sent.push_back("setSaverDisplay " + key); };
        vm.onSetExitOnClick = [this](bool on) {
            sent.push_back(std::string("setExitOnClick ") + (on ? "1" : "0"));
        };
        vm.onCheckUpdatesNow = [this] { sent.push_back("checkForUpdates"); };
        vm.onSetAutomaticUpdateChecks = [this](bool on) {
            sent.push_back(std::string("setAutomaticUpdateChecks ") + (on ? "1" : "0"));
        };
        vm.onSetCrashReportingEnabled = [this](bool on) {
            sent.push_back(std::string("setCrashReportingEnabled ") + (on ? "1" : "0"));
        };
        vm.onOpenLogsFolder = [this] { sent.push_back("openLogsFolder"); };
    }

    // The segment labelled `label` of a segmented control.
    QQuickItem* segment(const QString& control, std::string_view label) const {
        QQuickItem* found = nullptr;
        // Walks the whole subtree and keeps the first match. Asking for a clicked() signal passes
        // over items that carry the same label but cannot be clicked. It is a std::function
        // because the lambda has to call itself.
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* it) {
            if (!found && it->inherits("QQuickItem") &&
                QQmlProperty::read(it, "label").toString() == platform::qtString(label) &&
                it->metaObject()->indexOfSignal("clicked()") >= 0) {
                found = it;
            }
            for (QQuickItem* child : it->childItems()) {
                visit(child);
            }
        };
        if (QQuickItem* root = item(control)) {
            visit(root);
        }
        return found;
    }

    // Opens a popup menu and clicks its entry at `index`.
    void choose(const QString& menu, int index) {
        // The index counts every entry of the menu, the divider included.
        click(menu);
        QQuickItem* entry = nullptr;
        // The entry is searched for below the window's content item, not within the tab, and must
        // be shown with a height before its centre is a useful target.
        ASSERT_TRUE(waitUntil([&] {
            entry = findItem(controller->window().contentItem(), QString("popupMenuEntry%1").arg(index));
            return entry && isShown(entry) && entry->height() > 0;
        }));
        QTest::mouseClick(&controller->window(), Qt::LeftButton, {}, centreOf(entry));
        QCoreApplication::processEvents();
    }

    // Filled by the callbacks of record() in the order of the clicks.
    std::vector<std::string> sent;
    const AppLocaleStrings strings = AppLocaleStrings::forLanguage(AppLanguage::en);
};

TEST_F(SettingsTab, GroupsStandInOrderWithTheirTitles) {
    present();
    QQuickItem* general = item("generalSettingsGroup");
    QQuickItem* saver = item("saverSettingsGroup");
    QQuickItem* about = item("aboutSettingsGroup");
    // The pointers are used directly from here on, so a missing group has to end the test.
    ASSERT_TRUE(general && saver && about);
    EXPECT_EQ(QQmlProperty::read(general, "label").toString(),
              platform::qtString(strings.settings.generalGroupTitle));
    EXPECT_EQ(QQmlProperty::read(saver, "label").toString(),
              platform::qtString(strings.settings.saverGroupTitle));
    EXPECT_EQ(QQmlProperty::read(about, "label").toString(),
              platform::qtString(strings.settings.aboutDirectGroupTitle));
    // Without display backdrops the tab starts with the general group.
    EXPECT_EQ(general->mapToItem(general->parentItem(), {0, 0}).y(), 0);
    EXPECT_LT(general->y(), saver->y());
    EXPECT_LT(saver->y(), about->y());
    // At least 26 pixels lie between the bottom of one group and the top of the next, with half a
    // pixel allowed for rounding. A general group 400 high at 0 needs the saver group at 425.5 or
    // below.
    EXPECT_GE(saver->y() - (general->y() + general->height()), 26 - 0.5);

    // The approval hint stands under the launch-at-login row only while the system waits for one.
    EXPECT_FALSE(isShown(item("loginItemsApprovalHint")));
    vm.setLaunchAtLoginRequiresApproval(true);
    EXPECT_TRUE(isShown(item("loginItemsApprovalHint")));
    // The hint becomes visible at once, but its final position may come with a later layout pass,
    // so the position is polled.
    EXPECT_TRUE(waitUntil([&] {
        return item("loginItemsApprovalHint")->mapToScene({0, 0}).y() >=
               item("launchAtLoginRow")->mapToScene({0, 0}).y() + item("launchAtLoginRow")->height();
    }));
    // Coming on screen, the row asks again: a studio outside a bundle never needs an approval.
    vm.selectTab(StudioTab::browse);
    vm.selectTab(StudioTab::system);
    // The items may be built anew after the change of tab, so they are looked up again; `general`
    // from above is not used any more.
    ASSERT_TRUE(waitUntil([&] { return item("generalSettingsGroup") != nullptr; }));
    // The true set by hand above has been replaced by the answer to the new question.
    EXPECT_FALSE(vm.launchAtLoginRequiresApproval());
    EXPECT_FALSE(isShown(item("loginItemsApprovalHint")));
}

// GNOME on Wayland only: the row of our shell extension with its explanation under it; its switch asks
// the engine to install and enable the extension.
TEST_F(SettingsTab, TheGnomeShellExtensionRowShowsOnlyWhereItIsOffered) {
    std::vector<bool> asked;
    // Set here because record() does not cover this command.
    vm.onSetGnomeShellExtension = [&](bool on) { asked.push_back(on); };
    present();
    EXPECT_FALSE(isShown(item("gnomeShellExtensionRow")));
    EXPECT_FALSE(isShown(item("gnomeShellExtensionHint")));
    // Changed while the window is showing: the row and its hint must appear without presenting
    // again.
    vm.setGnomeShellExtensionOffered(true);
    ASSERT_TRUE(isShown(item("gnomeShellExtensionRow")));
    ASSERT_TRUE(isShown(item("gnomeShellExtensionHint")));
    EXPECT_EQ(QQmlProperty::read(item("gnomeShellExtensionRow"), "title").toString(),
              platform::qtString(strings.settings.gnomeExtensionLabel));
    // Both borders are checked: the hint starts no higher than the bottom of its row, and the
    // clock row no higher than the bottom of the hint. Either can hold only after layout has
    // settled.
    EXPECT_TRUE(waitUntil([&] {
        return item("gnomeShellExtensionHint")->mapToScene({0, 0}).y() >=
                   item("gnomeShellExtensionRow")->mapToScene({0, 0}).y() +
                       item("gnomeShellExtensionRow")->height() &&
               item("desktopClockRow")->mapToScene({0, 0}).y() >=
                   item("gnomeShellExtensionHint")->mapToScene({0, 0}).y() +
                       item("gnomeShellExtensionHint")->height();
    })) << "the explanation stands between its row and the next one";
    click("gnomeShellExtensionSwitch");
    // The first click asks for true, so the switch stood at off before it.
    EXPECT_EQ(asked, (std::vector<bool>{true}));
}

// The engine running eco on its own (a software renderer) shows under the quality row; the user's
// tier shows nothing there.
TEST_F(SettingsTab, TheQualityRowSaysWhyTheEngineRunsEco) {
    vm.setQualityTier("eco");
    vm.setQualityTierReason("softwareRenderer");
    present();
    // Looks up the row and reads it anew on each call, so it can be polled after the reason
    // changes.
    const auto note = [&] { return QQmlProperty::read(item("qualityRow"), "subtitle").toString(); };
    EXPECT_EQ(note(), platform::qtString(strings.settings.qualitySoftwareRendering));
    // The explanation does not replace the selection: eco is still the active segment.
    EXPECT_TRUE(
        QQmlProperty::read(segment("qualityControl", strings.settings.qualityEco), "active").toBool());
    // An empty reason stands for the user's own choice; the tier stays eco and only the note must
    // go.
    vm.setQualityTierReason("");
    EXPECT_TRUE(waitUntil([&] { return note().isEmpty(); }));
}

// Works through the tab from top to bottom and compares the complete list at the end. An extra,
// missing or swapped command therefore fails the test, even where a single click looks harmless.
TEST_F(SettingsTab, EveryControlSendsItsCommand) {
    record();
    vm.setDisplays({{"k1", "Left"}, {"k2", "Right"}});
    // The starting values differ from what is clicked later: ultra4k becomes eco, policy 1 becomes
    // 2, and crash reporting goes from off to on.
    vm.setQualityTier("ultra4k");
    vm.setBatterySaverPolicy(1);
    vm.setExitSaverOnClick(true);
    vm.setCrashReportingEnabled(false);
    present();

    // Entry 0 is the automatic choice and sends "system". As the divider takes position 1, the
    // last of the ten languages, Italian, is entry 11.
    choose("languageMenu", 0);
    choose("languageMenu", 1); // the divider takes no click
    choose("languageMenu", 11);
    click("launchAtLoginSwitch");
    click("desktopClockSwitch");
    click(segment("qualityControl", strings.settings.qualityEco));
    click(segment("batteryPolicyControl", strings.settings.batteryEcoAndMute));
    click(segment("preventSleepControl", strings.settings.sleepDuringSaver));
    // The menu offers 0, 60, 180, 300 and 600 seconds, so entry 4 sends 600.
    choose("saverIdleMenu", 4);
    // "All displays" stands at 0 and the displays follow in the order given, so entry 2 is k2 and
    // entry 0 sends "all".
    choose("saverTargetDisplayMenu", 2);
    choose("saverTargetDisplayMenu", 0);
    // Both segments drive one boolean: allowing touch sends 0, and leaving on movement or click
    // sends 1.
    click(segment("saverMouseBehaviorControl", strings.settings.saverAllowWaterTouch));
    click(segment("saverMouseBehaviorControl", strings.settings.saverExitOnMoveOrClick));
    click("saverSoundOnlySwitch");
    click("checkUpdatesButton");
    click("autoUpdateCheckSwitch");
    click("logsFolderButton");
    click("crashReportSwitch");
    // Set only now, because the approval hint is shown only while this is true.
    vm.setLaunchAtLoginRequiresApproval(true);
    click("openLoginItemsButton");

    // Nineteen actions give eighteen lines, since the divider adds none. The 0 for the desktop
    // clock and for automatic update checks shows that those two switches started on.
    const std::vector<std::string> expected{
        "setAppLanguage system",
        "setAppLanguage it",
        "setLaunchAtLogin 1",
        "updateBool desktopClockEnabled 0",
        "setQuality eco",
        "setBatterySaverPolicy 2",
        "setSleepPolicy 1",
        "setSaverSeconds 600",
        "setSaverDisplay k2",
        "setSaverDisplay all",
        "setExitOnClick 0",
        "setExitOnClick 1",
        "updateBool soundOnlyInSaver 1",
        "checkForUpdates",
        "setAutomaticUpdateChecks 0",
        "openLogsFolder",
        "setCrashReportingEnabled 1",
        "openLoginItems",
    };
    EXPECT_EQ(sent, expected);
    // The quality segment is selected at once: its worker stored the value.
    EXPECT_TRUE(
        QQmlProperty::read(segment("qualityControl", strings.settings.qualityEco), "active").toBool());
    EXPECT_FALSE(
        QQmlProperty::read(segment("qualityControl", strings.settings.qualityUltra4K), "active").toBool());
}

// record() is not called here, so nothing stores what is clicked and the controls have to keep to
// the model.
TEST_F(SettingsTab, ControlsWithoutAWorkerKeepShowingTheStoredValue) {
    vm.setDesktopClockEnabled(true);
    vm.setQualityTier("turbo"); // matches no option
    present();
    click("desktopClockSwitch");
    // The click must not leave the switch showing off while the model still says true.
    EXPECT_TRUE(waitUntil([&] { return property("desktopClockSwitch", "isOn").toBool(); }));
    // An unknown tier leaves all three segments inactive instead of lighting a default one.
    for (std::string_view label :
         {strings.settings.qualityUltra4K, strings.settings.qualityBalanced, strings.settings.qualityEco}) {
        EXPECT_FALSE(QQmlProperty::read(segment("qualityControl", label), "active").toBool());
    }
    // Shown values follow the model.
    vm.setDesktopClockEnabled(false);
    // 300 seconds must reach the menu button as the title for five minutes, without the menu being
    // opened.
    vm.setAutoSaverSeconds(300);
    EXPECT_FALSE(property("desktopClockSwitch", "isOn").toBool());
    EXPECT_EQ(property("saverIdleMenu", "currentTitle").toString(),
              platform::qtString(strings.settings.saverIdleMinutes(5)));
}

TEST_F(SettingsTab, TextsFollowTheActiveLanguage) {
    present();
    // Switched after the window is up, so the texts already on screen have to change.
    vm.setActiveLanguage(AppLanguage::de);
    const auto& de = AppLocaleStrings::forLanguage(AppLanguage::de).settings;
    EXPECT_EQ(property("generalSettingsGroup", "label").toString(), platform::qtString(de.generalGroupTitle));
    EXPECT_EQ(property("saverTargetDisplayMenu", "currentTitle").toString(),
              platform::qtString(de.saverAllDisplays));
    // No delay has been chosen, so this also shows that the fallback title is translated.
    EXPECT_EQ(property("saverIdleMenu", "currentTitle").toString(), platform::qtString(de.saverIdleNever));
    // The product name is the same in German, unlike the labels around it.
    EXPECT_EQ(property("productName", "text").toString(), "Nimbrel");
}

} // namespace
