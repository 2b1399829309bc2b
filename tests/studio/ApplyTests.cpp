/*
 * Feeds engine snapshots and user actions into the studio's app delegate and checks what reaches
 * its view model, its menu and the commands sent to the engine. Each test builds its own
 * ShellFixture, which supplies the delegate, a settable clock and a command center that records
 * what was sent. Most tests start from one filled snapshot, apply it, change a few fields and
 * apply it again, so the order of applies is part of what is tested. The language tests also
 * change the shared localization, which outlives a fixture, and therefore end on English.
 */
#include "ShellTestSupport.h"

#include "platform/QtText.h"
#include "shared/localization/AppLocalization.h"

#include <QMetaMethod>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using shell_test::display;
using shell_test::ShellFixture;

// A snapshot with something in every group.
StudioStateSnapshot richSnapshot() {
    // The snapshot carries folder paths, not parsed themes, so applying it makes the delegate load
    // the themes itself. Tests change their own copy of the result.
    StudioStateSnapshot s;
    for (const ThemeCartridge& theme : StudioHelperAppDelegate::loadLocalThemes(AppLanguage::en)) {
        s.themeFolderPaths.push_back(theme.folderURL.string());
    }
    s.activeThemeId = "02-test";
    // The two labels cover both translation cases: A starts with a built-in display name that gets
    // localized, while B is a model name that must pass through unchanged.
    s.displays = {{"A", "Built-in Retina Display (1512×982)"}, {"B", "DELL U2720Q"}};
    s.displayBackdrops = {display("A", "Built-in Retina Display (1512×982)", false, true),
                          display("B", "DELL U2720Q")};
    s.currentPresetIdx = 3;
    s.musicPlaylist = {
        {"builtin:0", "Moonlight", MusicTrackKind::builtinSynth, std::nullopt, std::nullopt, 0}};
    s.musicPositionSeconds = 12;
    s.musicDurationSeconds = 30;
    s.mixer.rainVolume = 0.25;
    s.qualityTier = "balanced";
    s.qualityTierReason = "softwareRenderer";
    s.updateStatusText = "Up to date";
    s.upcomingEntries = {
        RemoteCatalogEntry{"next", "Next", "Soon", "soon", {}, "#fff", std::nullopt, std::nullopt}};
    s.pond.available = true;
    s.pond.fishCount = 3;
    return s;
}

// Counts every change notification of the model.
struct ChangeCounter {
    // Starting at methodOffset() leaves out signals inherited from the base class, so only those
    // the view model declares are counted. Counting begins at construction, and earlier emissions
    // are missed.
    explicit ChangeCounter(StudioViewModel& vm) {
        const QMetaObject* meta = vm.metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal) {
                spies.push_back(std::make_unique<QSignalSpy>(&vm, method));
            }
        }
    }
    int total() const {
        int n = 0;
        for (const auto& spy : spies) {
            n += static_cast<int>(spy->count());
        }
        return n;
    }
    // QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds pointers.
    // The spies refer to the view model, which must outlive their use.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

TEST(ApplySnapshot, TheSameStateTwiceWritesNothingTheSecondTime) {
    ShellFixture f;
    const StudioStateSnapshot s = richSnapshot();
    f.delegate->applyStateSnapshot(s);
    EXPECT_EQ(f.delegate->vm.currentPresetIdx(), 3);
    EXPECT_EQ(f.delegate->vm.qualityTier(), "balanced");
    EXPECT_EQ(f.delegate->vm.qualityTierReason(), "softwareRenderer");
    EXPECT_EQ(f.delegate->vm.pond(), s.pond);
    EXPECT_TRUE(f.delegate->hasLoadedThemesOnce);
    // The vectors are compared element by element, so the delegate must keep the paths in the
    // order of the snapshot.
    EXPECT_EQ(f.delegate->loadedFolderPaths, s.themeFolderPaths);

    // Created after the first apply, whose notifications are expected; created earlier, it would
    // count them and the zero below could not hold.
    ChangeCounter changes(f.delegate->vm);
    f.delegate->applyStateSnapshot(s);
    // Only the login-item hint is recomputed, and it assigns nothing when unchanged.
    EXPECT_EQ(changes.total(), 0);
}

TEST(ApplySnapshot, RecentLocalDragsKeepTheirValues) {
    ShellFixture f;
    StudioHelperAppDelegate& d = *f.delegate;
    StudioStateSnapshot s = richSnapshot();
    d.applyStateSnapshot(s);
    // This is a copy, so the edits reach the model only through the setter. Each display gets a
    // different framing field, which shows that the hold covers both the horizon and the focal
    // point.
    std::vector<DisplayBackdropConfig> local = d.vm.displayBackdrops();
    local[0].photoHorizonUv = 0.7;
    local[1].photoFocalX = 0.1;
    d.vm.setDisplayBackdrops(local);
    AudioMixerConfig mixer = d.vm.mixer();
    mixer.rainVolume = 0.9;
    d.vm.setMixer(mixer);

    // 0.2 s after the user's drags the engine's older framing and mixer come in, with a new mode and a
    // new display.
    d.lastLocalPhotoDragUptime = f.now - 0.2;
    d.lastLocalMixerDragUptime = f.now - 0.2;
    s.displayBackdrops[0].mode = "same";
    // The new display has to be appended before index 2 is written on the next line.
    s.displayBackdrops.push_back(display("C", "New"));
    s.displayBackdrops[2].photoHorizonUv = 0.33;
    s.mixer.rainVolume = 0.5;
    d.applyStateSnapshot(s);
    const auto& held = d.vm.displayBackdrops();
    ASSERT_EQ(held.size(), 3u);
    // The merge works per field, not per display: the first display keeps the local horizon 0.7
    // yet takes the new mode from the same snapshot. The third has no local counterpart, so it
    // takes the engine's 0.33 even during the hold.
    EXPECT_EQ(held[0].photoHorizonUv, 0.7);
    EXPECT_EQ(held[0].mode, "same");
    EXPECT_EQ(held[1].photoFocalX, 0.1);
    EXPECT_EQ(held[2].photoHorizonUv, 0.33);
    EXPECT_EQ(d.vm.mixer().rainVolume, 0.9);

    // Once the hold has passed, the engine's values win.
    f.now += 0.15;
    // The clock now stands 0.35 s after the drags, against 0.2 s at the previous apply, so the
    // hold must end somewhere between the two. The snapshot itself has not changed, so skipping an
    // apply because its input equals the last one would leave the local values in place.
    d.applyStateSnapshot(s);
    EXPECT_EQ(d.vm.displayBackdrops()[0].photoHorizonUv, s.displayBackdrops[0].photoHorizonUv);
    EXPECT_EQ(d.vm.mixer().rainVolume, 0.5);
}

TEST(ApplySnapshot, PreviewCatalogueSeekAndPondRules) {
    ShellFixture f;
    StudioHelperAppDelegate& d = *f.delegate;
    StudioViewModel& vm = d.vm;
    StudioStateSnapshot s = richSnapshot();
    const std::vector<ThemeCartridge> themes = StudioHelperAppDelegate::loadLocalThemes(AppLanguage::en);
    // Stops the test here if there are fewer than two themes, since themes[1] is indexed below.
    ASSERT_GE(themes.size(), 2u);
    s.activeThemeId = themes[0].id;
    d.applyStateSnapshot(s);
    EXPECT_EQ(vm.selectedPreviewThemeId(), themes[0].id);

    // A known preview stays while the active theme stays.
    vm.setSelectedPreviewThemeId(themes[1].id);
    d.applyStateSnapshot(s);
    EXPECT_EQ(vm.selectedPreviewThemeId(), themes[1].id);
    // An unknown preview falls back; a new active theme takes the preview along.
    vm.setSelectedPreviewThemeId("gone");
    d.applyStateSnapshot(s);
    EXPECT_EQ(vm.selectedPreviewThemeId(), themes[0].id);
    // The preview is a known theme here, so the fallback for unknown ids cannot explain the move;
    // only the change of active theme can.
    vm.setSelectedPreviewThemeId(themes[0].id);
    s.activeThemeId = themes[1].id;
    d.applyStateSnapshot(s);
    EXPECT_EQ(vm.selectedPreviewThemeId(), themes[1].id);

    // An empty catalogue never clears the studio's; scrubbing keeps the position, not the duration.
    s.upcomingEntries.clear();
    // The seeking flag must be set before the apply. The local position 20 then survives the
    // incoming 5, while the duration still changes from 30 to 40.
    vm.setIsSeekingMusic(true);
    vm.setMusicPositionSeconds(20);
    s.musicPositionSeconds = 5;
    s.musicDurationSeconds = 40;
    d.applyStateSnapshot(s);
    EXPECT_EQ(vm.upcomingEntries().size(), 1u);
    EXPECT_EQ(vm.musicPositionSeconds(), 20);
    EXPECT_EQ(vm.musicDurationSeconds(), 40);

    // The pond sheet opens on the engine's request only when there is a pond, and never closes here.
    s.openPondTab = true;
    s.pond.available = false;
    d.applyStateSnapshot(s);
    EXPECT_FALSE(vm.showPondSheet());
    // The request is still set from the refused attempt, so the same request succeeds as soon as a
    // snapshot reports a pond.
    s.pond.available = true;
    d.applyStateSnapshot(s);
    EXPECT_TRUE(vm.showPondSheet());
    s.openPondTab = false;
    d.applyStateSnapshot(s);
    EXPECT_TRUE(vm.showPondSheet());
}

TEST(ApplySnapshot, AnEmptyFolderListFallsBackToTheStudiosOwnThemes) {
    ShellFixture f;
    StudioStateSnapshot s = richSnapshot();
    s.themeFolderPaths = {};
    f.delegate->applyStateSnapshot(s);
    EXPECT_TRUE(f.delegate->hasLoadedThemesOnce);
    // This field records the list the engine sent, not the folders found by the fallback, so it
    // stays empty although themes were loaded.
    EXPECT_TRUE(f.delegate->loadedFolderPaths.empty());
    EXPECT_EQ(f.delegate->vm.themes().size(),
              StudioHelperAppDelegate::loadLocalThemes(AppLanguage::en).size());
}

TEST(LanguageSwitch, TheEnginesLanguageRelabelsTheStudio) {
    ShellFixture f;
    StudioHelperAppDelegate& d = *f.delegate;
    d.buildStudioMainMenu();
    StudioStateSnapshot s = richSnapshot();
    s.appLanguagePref = "en";
    d.applyStateSnapshot(s);
    ASSERT_EQ(d.vm.activeLanguage(), AppLanguage::en);

    // The first pass leaves English and the last returns to it, so each pass is a real switch and
    // the shared localization ends on English.
    for (AppLanguage language : {AppLanguage::de, AppLanguage::ja, AppLanguage::en}) {
        SCOPED_TRACE(std::string(rawValue(language)));
        s.appLanguagePref = std::string(rawValue(language));
        // The snapshot keeps its English labels and titles throughout, so each pass translates
        // from the engine's original text, not from the previous language's result.
        d.applyStateSnapshot(s);
        const AppLocaleStrings strings = AppLocaleStrings::forLanguage(language);
        EXPECT_EQ(d.vm.activeLanguage(), language);
        EXPECT_EQ(d.vm.appLanguagePref(), rawValue(language));
        EXPECT_EQ(AppLocalization::shared().activeLanguage(), language);

        // The menu in the new language, its keys unchanged.
        const QList<QAction*> menus = d.mainMenu->actions();
        // The actions are fetched anew in each pass, so no pointer from before the switch is used.
        // The size assertions guard the indexing that follows.
        ASSERT_EQ(menus.size(), 3);
        // These two top-level titles stay English in all three languages; only the entries inside
        // the menus are translated.
        EXPECT_EQ(menus[1]->text(), QStringLiteral("Edit"));
        EXPECT_EQ(menus[2]->text(), QStringLiteral("Window"));
        const QList<QAction*> app = menus[0]->menu()->actions();
        const QList<QAction*> edit = menus[1]->menu()->actions();
        const QList<QAction*> window = menus[2]->menu()->actions();
        ASSERT_EQ(app.size(), 1);
        ASSERT_EQ(edit.size(), 7);
        ASSERT_EQ(window.size(), 1);
        EXPECT_EQ(app[0]->text(), platform::qtString(strings.menu.quitApp));
        EXPECT_EQ(edit[0]->text(), platform::qtString(strings.menu.editUndo));
        EXPECT_EQ(edit[1]->text(), platform::qtString(strings.menu.editRedo));
        EXPECT_TRUE(edit[2]->isSeparator());
        EXPECT_EQ(edit[3]->text(), platform::qtString(strings.menu.editCut));
        EXPECT_EQ(edit[4]->text(), platform::qtString(strings.menu.editCopy));
        EXPECT_EQ(edit[5]->text(), platform::qtString(strings.menu.editPaste));
        EXPECT_EQ(edit[6]->text(), platform::qtString(strings.menu.editSelectAll));
        EXPECT_EQ(window[0]->text(), platform::qtString(strings.menu.windowClose));
        EXPECT_EQ(edit[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        EXPECT_EQ(window[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));

        // What the engine wrote in English, in the studio's language.
        const std::string retina = std::string(strings.bundle.builtInRetinaDisplay) + " (1512×982)";
        EXPECT_EQ(d.vm.displays()[0].label, retina);
        EXPECT_EQ(d.vm.displayBackdrops()[0].displayLabel, retina);
        EXPECT_EQ(d.vm.displays()[1].label, "DELL U2720Q");
        EXPECT_EQ(d.vm.musicPlaylist()[0].title,
                  strings.mixer.builtinSynthSuffix(strings.mixer.builtinTrack0Title));
        // The themes were parsed again in the new language.
        ASSERT_FALSE(d.vm.themes().empty());
        // Loading the same folder directly in this language gives the expected title without
        // relying on the delegate's own list.
        const std::optional<ThemeCartridge> reparsed =
            ThemeCartridge::load(d.vm.themes().front().folderURL, language);
        ASSERT_TRUE(reparsed);
        EXPECT_EQ(d.vm.themes().front().displayTitle, reparsed->displayTitle);
    }
}

TEST(LanguageSwitch, TheUsersChoiceRelabelsAndTellsTheEngine) {
    ShellFixture f;
    StudioHelperAppDelegate& d = *f.delegate;
    // Wiring comes first because the language choices below go through the view model's callback.
    d.wireViewModelCallbacks();
    // The values are set directly on the view model, so the switch has to relabel what it already
    // holds. The "#2" and the size must survive the translation.
    d.vm.setDisplays({{"A", "Built-in Display #2 (1920x1080)"}});
    d.vm.setDisplayBackdrops({display("A", "Built-in Display #2 (1920x1080)")});
    // With no snapshot yet, the themes come from the studio's own discovery in the new language.
    d.vm.onSetAppLanguage("FR");
    const AppLocaleStrings fr = AppLocaleStrings::forLanguage(AppLanguage::fr);
    EXPECT_EQ(d.vm.activeLanguage(), AppLanguage::fr);
    EXPECT_EQ(d.vm.displays()[0].label, std::string(fr.bundle.builtInDisplay) + " #2 (1920x1080)");
    EXPECT_EQ(d.vm.displayBackdrops()[0].displayLabel,
              std::string(fr.bundle.builtInDisplay) + " #2 (1920x1080)");
    EXPECT_EQ(d.vm.themes().size(), StudioHelperAppDelegate::loadLocalThemes(AppLanguage::fr).size());
    // Choosing it again runs the switch again and tells the engine again.
    d.vm.onSetAppLanguage("fr");
    const std::vector<StudioIPCCommand> sent = f.center->takeCommands();
    ASSERT_EQ(sent.size(), 2u);
    for (const StudioIPCCommand& c : sent) {
        EXPECT_EQ(c.action, "setAppLanguage");
        // The first choice was "FR", yet both commands carry "fr": the code is normalized before
        // it is sent.
        EXPECT_EQ(c.stringValue, std::optional<std::string>("fr"));
        EXPECT_FALSE(c.key || c.intValue || c.boolValue || c.doubleValue);
    }
    // Puts the shared localization back to English for tests that run later in the same process.
    d.vm.onSetAppLanguage("en");
}

} // namespace
