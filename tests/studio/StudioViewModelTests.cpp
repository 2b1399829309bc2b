/*
 * Exercises StudioViewModel without a window, from three sides: the C++ setters and getters, the
 * properties and invokables that QML reaches by name, and the std::function callbacks. A test
 * builds a view model of its own, drives it from one side and reads the outcome from another, so
 * the sides have to agree. Signals are counted with QSignalSpy, because how often a property
 * notifies is part of the contract here. The toast test runs the event loop, since a timer clears
 * the text; the other tests expect their results as soon as the call returns.
 */
#include "studio/StudioViewModel.h"

#include "shared/kit/AppBundle.h"
#include "shared/localization/AppLocaleStrings.h"
#include "tests/studio/StudioTestSupport.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(StudioViewModel, StartsWithTheInitialState) {
    StudioViewModel vm;
    EXPECT_EQ(vm.selectedTab(), StudioTab::browse);
    EXPECT_FALSE(vm.showPondSheet());
    EXPECT_EQ(vm.toastMessage(), "");
    EXPECT_EQ(vm.activeThemeId(), "01-velmora");
    EXPECT_EQ(vm.selectedPreviewThemeId(), "01-velmora");
    EXPECT_EQ(vm.saverTargetDisplay(), "all");
    EXPECT_EQ(vm.currentPresetIdx(), 2);
    EXPECT_TRUE(vm.soundEnabled());
    EXPECT_EQ(vm.currentTrackId(), "builtin:0");
    EXPECT_EQ(vm.musicRepeatMode(), MusicRepeatMode::loopAll);
    EXPECT_TRUE(vm.musicReactiveRipples());
    EXPECT_TRUE(vm.looperQuantize());
    EXPECT_TRUE(vm.rainEnabled() && vm.petalsEnabled() && vm.desktopClockEnabled() && vm.exitSaverOnClick());
    EXPECT_EQ(vm.qualityTier(), "ultra4k");
    EXPECT_EQ(vm.batterySaverPolicy(), 1);
    EXPECT_TRUE(vm.automaticUpdateChecks());
    EXPECT_FALSE(vm.crashReportingEnabled());
    // Equality with a default-constructed config holds for whatever defaults the struct has, so
    // one field is also pinned by its value.
    EXPECT_EQ(vm.mixer(), AudioMixerConfig{});
    EXPECT_EQ(vm.mixer().melodyInstrumentMode, 2);
    EXPECT_EQ(vm.pond().pondCoins, 120);
    EXPECT_EQ(vm.pond().maxCapacity, 22);
    // The test environment prefers no language, so the process runs in English.
    EXPECT_EQ(vm.appLanguagePref(), "system");
    // The preference stays "system" while the active language is already a concrete one; the two
    // are kept apart.
    EXPECT_EQ(vm.activeLanguage(), AppLanguage::en);
    // The build's Info.json names the version.
    const std::string version = AppBundle::main().infoString("CFBundleShortVersionString").value_or("1.0.0");
    // The expected text is built from the same version lookup, with 1.0.0 where the bundle lacks
    // the key, so a new version number needs no change here.
    EXPECT_EQ(vm.updateStatusText(),
              AppLocaleStrings::forLanguage(AppLanguage::en).system.updateUpToDate(version));
}

// A setter must not return early when the value is equal. The theme id and the mixer are set to
// what they already hold and still give one signal each.
TEST(StudioViewModel, EveryAssignmentNotifiesEvenWhenTheValueIsEqual) {
    StudioViewModel vm;
    QSignalSpy theme(&vm, &StudioViewModel::activeThemeIdChanged);
    QSignalSpy mixer(&vm, &StudioViewModel::mixerChanged);
    QSignalSpy sound(&vm, &StudioViewModel::soundEnabledChanged);
    vm.setActiveThemeId("01-velmora");
    vm.setMixer(vm.mixer());
    // Sound starts on, so this call repeats the value and the next one changes it; both count,
    // which makes two.
    vm.setSoundEnabled(true);
    vm.setSoundEnabled(false);
    EXPECT_EQ(theme.count(), 1);
    EXPECT_EQ(mixer.count(), 1);
    EXPECT_EQ(sound.count(), 2);
    EXPECT_FALSE(vm.soundEnabled());
}

TEST(StudioViewModel, SelectTabClosesTheSheetAndPreviewsTheActiveTheme) {
    StudioViewModel vm;
    // The active and the previewed theme get different ids, so that the reset shows: the preview
    // has to move from 03-other to 02-harbor.
    vm.setActiveThemeId("02-harbor");
    vm.setSelectedPreviewThemeId("03-other");
    vm.setShowPondSheet(true);
    QSignalSpy tab(&vm, &StudioViewModel::selectedTabChanged);

    // The tab already shown: the sheet closes and the preview resets, selectedTab is not reassigned.
    vm.selectTab(StudioTab::browse);
    EXPECT_FALSE(vm.showPondSheet());
    EXPECT_EQ(vm.selectedPreviewThemeId(), "02-harbor");
    EXPECT_EQ(tab.count(), 0);

    vm.selectTab(StudioTab::system);
    EXPECT_EQ(vm.selectedTab(), StudioTab::system);
    EXPECT_EQ(tab.count(), 1);

    // The QML form takes the tab's index and ignores one outside the three tabs.
    vm.selectTab(1);
    // Index 1 is the mixer. The calls with 3 and -1 lie just outside 0 to 2 and must leave it
    // selected, not clamp to the nearest tab.
    EXPECT_EQ(vm.selectedTab(), StudioTab::mixer);
    vm.selectTab(3);
    vm.selectTab(-1);
    EXPECT_EQ(vm.selectedTab(), StudioTab::mixer);
    // The property reads as the same index that selectTab(int) takes.
    EXPECT_EQ(vm.property("selectedTab").toInt(), 1);
}

TEST(StudioViewModel, TabsHaveTheirRawValues) {
    EXPECT_EQ(rawValue(StudioTab::browse), "갤러리");
    EXPECT_EQ(rawValue(StudioTab::mixer), "연출 & 사운드");
    EXPECT_EQ(rawValue(StudioTab::system), "설정");
    // The round trip also proves that no two tabs share a raw value, as the lookup could then
    // return just one of them.
    for (StudioTab tab : kAllStudioTabs) {
        EXPECT_EQ(studioTabFromRawValue(rawValue(tab)), tab);
    }
    // The lookup wants the exact raw value: neither the enumerator's name nor a trailing space
    // passes, and a miss gives nullopt instead of a default tab.
    EXPECT_EQ(studioTabFromRawValue("browse"), std::nullopt);
    EXPECT_EQ(studioTabFromRawValue("설정 "), std::nullopt);
}

TEST(StudioViewModel, InvokablesCallTheirCallbackAndDoNothingWithoutOne) {
    StudioViewModel vm;
    // Absent callbacks: nothing happens, nothing is queued for later.
    vm.requestSelectTheme("02-harbor");
    vm.requestPondRename("fish-1", "Mochi");
    vm.requestWindowClose();

    // The callbacks append to one list, so the comparison at the end checks their order as well as
    // their arguments.
    std::vector<std::string> calls;
    vm.onSelectTheme = [&](std::string id) { calls.push_back("theme " + id); };
    vm.onPondRename = [&](std::string id, std::string name) { calls.push_back("rename " + id + " " + name); };
    // std::to_string writes six decimals, hence 0.5 appears as 0.500000 in the expected line.
    vm.onUpdateMixerValue = [&](std::string key, double value, bool transient) {
        calls.push_back("mixer " + key + " " + std::to_string(value) + (transient ? " transient" : " final"));
    };
    vm.onSetRepeatMode = [&](MusicRepeatMode mode) {
        calls.push_back("repeat " + std::string(rawValue(mode)));
    };
    vm.onWindowCloseRequested = [&] { calls.push_back("close"); };
    vm.onDropMultipleURLs = [&](QList<QUrl> urls) { calls.push_back("drop " + std::to_string(urls.size())); };

    vm.requestSelectTheme("02-harbor");
    vm.requestPondRename("fish-1", "모찌");
    vm.requestUpdateMixerValue("rainVolume", 0.5, true);
    // The request takes the mode's raw text and the callback receives the enum, so a text without
    // a mode is dropped before the callback is reached.
    vm.requestSetRepeatMode("shuffle");
    vm.requestSetRepeatMode("Shuffle"); // not a repeat mode: ignored
    vm.requestWindowClose();
    vm.requestDropMultipleURLs({QUrl::fromLocalFile("/tmp/a.mp3"), QUrl::fromLocalFile("/tmp/b.mid")});
    // QML reaches them by name.
    QMetaObject::invokeMethod(&vm, "requestSelectTheme", Q_ARG(QString, "03-lotus"));

    const std::vector<std::string> expected{
        "theme 02-harbor",
        "rename fish-1 모찌",
        "mixer rainVolume 0.500000 transient",
        "repeat shuffle",
        "close",
        "drop 2",
        "theme 03-lotus",
    };
    // Eight requests were made since the callbacks were set and seven lines are expected:
    // "Shuffle" with a capital adds none. A line from the three requests made before that would
    // show up here too.
    EXPECT_EQ(calls, expected);
}

TEST(StudioViewModel, DroppedFilesGoToTheMultipleDropElseTheFirstToTheThemeImport) {
    StudioViewModel vm;
    const QList<QUrl> urls{QUrl::fromLocalFile("/tmp/a.zip"), QUrl::fromLocalFile("/tmp/b.mp3"),
                           QUrl::fromLocalFile("/tmp/c.jpg")};
    vm.deliverDroppedURLs(urls); // nothing wired: nothing happens
    std::vector<QUrl> single;
    // With just the single import wired, the list of three is cut to its first URL, /tmp/a.zip.
    vm.onDropCartridgeURL = [&](QUrl url) { single.push_back(url); };
    vm.deliverDroppedURLs(urls);
    EXPECT_EQ(single, std::vector<QUrl>{urls.front()});
    std::vector<QList<QUrl>> multiple;
    // Once both are wired, the multiple drop takes the whole list and the single import is left
    // out. The empty list then reaches neither, so both counts end at 1.
    vm.onDropMultipleURLs = [&](QList<QUrl> dropped) { multiple.push_back(dropped); };
    vm.deliverDroppedURLs(urls);
    vm.deliverDroppedURLs({});
    // Has to stop the test on failure, because front() on an empty vector is undefined.
    ASSERT_EQ(multiple.size(), 1u);
    EXPECT_EQ(multiple.front(), urls);
    EXPECT_EQ(single.size(), 1u);
}

// A role's value of one row, by the role's name; invalid for a role the model lacks.
QVariant roleValue(const StudioListModel& model, int row, const QByteArray& role) {
    // roleNames() maps numbers to names, so finding a role by its name means walking the whole
    // hash.
    const QHash<int, QByteArray> names = model.roleNames();
    for (auto it = names.begin(); it != names.end(); ++it) {
        if (it.value() == role) {
            return model.data(model.index(row), it.key());
        }
    }
    return {};
}

TEST(StudioViewModel, QmlSeesRecordsAsTypedValuesAndTextsOfTheActiveLanguage) {
    StudioViewModel vm;
    AudioMixerConfig mixer;
    mixer.rainVolume = 0.25;
    mixer.rainSoundMode = 2;
    vm.setMixer(mixer);
    // One property per field of the mixer, named and valued as the field is written.
    const auto mixerValue = vm.property("mixer").value<StudioMixerValue>();
    const QMetaObject& mixerType = StudioMixerValue::staticMetaObject;
    const nlohmann::ordered_json mixerJSON = mixer.toOrderedJSON().value();
    // The loop below pairs property i with JSON key i, so the counts must agree before it starts.
    // It also fixes the order: a new mixer field needs its property declared at the position where
    // toOrderedJSON writes it.
    ASSERT_EQ(static_cast<std::size_t>(mixerType.propertyCount()), mixerJSON.size());
    int index = 0;
    for (const auto& [key, value] : mixerJSON.items()) {
        const QMetaProperty property = mixerType.property(index++);
        SCOPED_TRACE(key);
        EXPECT_EQ(property.name(), key);
        // The mixer value is a gadget, not a QObject, so it is read through readOnGadget. Numbers
        // are expected as double whatever the field's own type is: rainSoundMode 2 is compared as
        // 2.0.
        EXPECT_EQ(property.readOnGadget(&mixerValue),
                  value.is_boolean() ? QVariant(value.get<bool>()) : QVariant(value.get<double>()));
    }
    // Every slider's range, by its key.
    const auto ranges = vm.property("mixerSliderRanges").value<StudioMixerSliderRanges>();
    const QMetaObject& rangesType = StudioMixerSliderRanges::staticMetaObject;
    // indexOfProperty returns -1 for an unknown name: the instrument mode is a mixer field without
    // a slider range.
    EXPECT_EQ(rangesType.indexOfProperty("melodyInstrumentMode"), -1);
    const auto rainRange = rangesType.property(rangesType.indexOfProperty("rainSoundMode"))
                               .readOnGadget(&ranges)
                               .value<StudioMixerRange>();
    EXPECT_EQ(rainRange, (StudioMixerRange{0, 2}));

    MusicTrackItem track{.id = "user:1",
                         .title = "Song",
                         .kind = MusicTrackKind::audioFile,
                         .filePath = "/music/song.mp3",
                         .bookmarkData = "secret",
                         .durationSeconds = 12};
    vm.setMusicPlaylist({track});
    auto* playlist = vm.property("musicPlaylist").value<StudioListModel*>();
    ASSERT_NE(playlist, nullptr);
    EXPECT_EQ(roleValue(*playlist, 0, "kind").toString(), "audioFile");
    EXPECT_EQ(roleValue(*playlist, 0, "filePath").toString(), "/music/song.mp3");
    // Views reach a row's values through role names, so a field without a role stays out of their
    // reach. The track above carries bookmark data to give the model something to leave out.
    EXPECT_FALSE(playlist->roleNames().values().contains("bookmarkData"));

    DisplayBackdropConfig display;
    display.displayKey = "DP-1";
    display.displayLabel = "Studio Display";
    display.frameOriginX = 1920;
    vm.setDisplayBackdrops({display});
    // Displays arrive as a list of values, while the playlist above and the themes below are
    // models with roles.
    const auto displayValues = vm.property("displayBackdrops").value<QList<StudioDisplayBackdrop>>();
    ASSERT_EQ(displayValues.size(), 1);
    EXPECT_EQ(displayValues[0].displayKey(), "DP-1");
    EXPECT_DOUBLE_EQ(displayValues[0].frameOriginX(), 1920);

    ThemeCartridge theme;
    theme.id = "02-harbor";
    theme.displayTitle = "Harbor";
    theme.bgImageURL = "/themes/harbor/bg.png";
    vm.setThemes({theme});
    auto* themes = vm.property("themes").value<StudioListModel*>();
    ASSERT_NE(themes, nullptr);
    EXPECT_EQ(roleValue(*themes, 0, "themeId").toString(), "02-harbor");
    EXPECT_EQ(roleValue(*themes, 0, "bgImageURL").toString(), "file:///themes/harbor/bg.png");
    EXPECT_EQ(roleValue(*themes, 0, "secondaryBgImageURL").toString(), "");
    // The active id is still 01-velmora, which is not in the list just set. The property then
    // yields the one theme there is, 02-harbor.
    EXPECT_EQ(vm.property("activeTheme").value<StudioThemeValue>().id(), "02-harbor");

    RemoteCatalogEntry entry;
    entry.id = "lotus";
    entry.title = "Lotus";
    entry.locales = std::map<std::string, RemoteCatalogLocaleText>{{"ko", {"연꽃", "곧"}}};
    vm.setUpcomingEntries({entry});
    const auto entries = vm.property("upcomingEntries").value<QList<StudioCatalogEntry>>();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].id(), "lotus");
    // The entry was given no download address, and QML reads that as an empty text.
    EXPECT_EQ(entries[0].downloadURL(), "");
    EXPECT_EQ(entries[0].locales().value("ko").value<StudioCatalogLocaleText>().title, "연꽃");

    QSignalSpy texts(&vm, &StudioViewModel::activeLanguageChanged);
    vm.setActiveLanguage(AppLanguage::ko);
    EXPECT_EQ(texts.count(), 1);
    EXPECT_EQ(vm.property("activeLanguage").toString(), "ko");
    const auto korean = AppLocaleStrings::forLanguage(AppLanguage::ko);
    // The texts are one flat map whose keys join section and field with a dot. It is read after
    // the switch, so it must already hold the Korean table.
    EXPECT_EQ(vm.property("texts").toMap().value("gallery.sceneSlotPrimaryA").toString().toStdString(),
              std::string(korean.gallery.sceneSlotPrimaryA));
}

TEST(StudioViewModel, PondListsKeepTheirRowsWhenOnlyFieldsChange) {
    StudioViewModel vm;
    // The pond is one object that setPond updates in place; the model pointer and the spies taken
    // here stay in use over all four snapshots below.
    StudioPondModel* pond = vm.property("pond").value<StudioPondModel*>();
    ASSERT_NE(pond, nullptr);
    StudioListModel* fishes = pond->fishes();
    QSignalSpy resets(fishes, &QAbstractItemModel::modelReset);
    QSignalSpy changes(fishes, &QAbstractItemModel::dataChanged);
    QSignalSpy counts(fishes, &StudioListModel::countChanged);
    QSignalSpy pondChanges(pond, &StudioPondModel::changed);

    PondStateSnapshot snapshot;
    snapshot.fishes.resize(2);
    snapshot.fishes[0].id = "a";
    snapshot.fishes[1].id = "b";
    snapshot.fishCount = 2;
    vm.setPond(snapshot);
    // Going from no fish to two changes the number of rows, which is done as one reset with one
    // count signal.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(counts.count(), 1);
    EXPECT_EQ(fishes->count(), 2);
    EXPECT_EQ(roleValue(*fishes, 1, "fishId").toString(), "b");

    // One fish renamed: only its row changes, and the rows stay.
    snapshot.fishes[1].displayTitle = "Mochi";
    vm.setPond(snapshot);
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(changes.count(), 1);
    // The first argument of dataChanged is the top left index, so this names the renamed fish's
    // row.
    EXPECT_EQ(changes.front().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(roleValue(*fishes, 1, "displayTitle").toString(), "Mochi");

    // The same pond again changes no row but still notifies the pond.
    vm.setPond(snapshot);
    // The count is still 1 from the rename, while the pond itself has notified once for each of
    // the three setPond calls so far.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(pondChanges.count(), 3);

    snapshot.fishes.pop_back();
    vm.setPond(snapshot);
    // A removed fish resets the list as well; row-wise updates are for snapshots with the same
    // rows.
    EXPECT_EQ(resets.count(), 2);
    // The snapshot's fishCount was left at 2, so this 1 comes from the list of fishes and not from
    // that field.
    EXPECT_EQ(fishes->count(), 1);
    EXPECT_EQ(vm.pond(), snapshot);
}

TEST(StudioViewModel, QmlWritesOnlyTheViewLocalProperties) {
    StudioViewModel vm;
    // setProperty goes through the meta-object and returns true when a declared property took the
    // value. For one without a setter it returns false and the value stays, as the end of this
    // test checks.
    EXPECT_TRUE(vm.setProperty("showPondSheet", true));
    EXPECT_TRUE(vm.setProperty("selectedMonitorKey", "HDMI-1"));
    EXPECT_TRUE(vm.setProperty("isSeekingMusic", true));
    EXPECT_TRUE(vm.setProperty("musicPositionSeconds", 42.5));
    EXPECT_TRUE(vm.showPondSheet());
    EXPECT_EQ(vm.selectedMonitorKey(), "HDMI-1");
    EXPECT_TRUE(vm.isSeekingMusic());
    EXPECT_DOUBLE_EQ(vm.musicPositionSeconds(), 42.5);
    // Engine state is written by the shell only.
    EXPECT_FALSE(vm.setProperty("activeThemeId", "02-harbor"));
    EXPECT_FALSE(vm.setProperty("soundEnabled", false));
    EXPECT_EQ(vm.activeThemeId(), "01-velmora");
}

TEST(StudioViewModel, ToastShowsTheLastMessageUntilItsOwnTimerClearsIt) {
    StudioViewModel vm;
    QSignalSpy changes(&vm, &StudioViewModel::toastMessageChanged);
    vm.showToast("Theme imported");
    vm.showToast("테마를 가져왔습니다");
    // The second text replaces the first at once; toasts do not queue.
    EXPECT_EQ(vm.toastMessage(), "테마를 가져왔습니다");
    EXPECT_TRUE(vm.isToastDismissalPending());
    // The toast lasts 2 s and waitUntil allows 10 s, which leaves room for a slow machine.
    ASSERT_TRUE(waitUntil([&] { return vm.toastMessage().empty(); }));
    // Two texts and one clearing: the first toast's timer never ran.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_FALSE(vm.isToastDismissalPending());

    vm.showToast("Saved");
    // Cancelling stops the timer but keeps the text, so the toast then stays until something else
    // clears it.
    vm.cancelToastDismissal();
    EXPECT_FALSE(vm.isToastDismissalPending());
    EXPECT_EQ(vm.toastMessage(), "Saved");
}

TEST(StudioViewModel, LaunchAtLoginNeverWaitsForApproval) {
    StudioViewModel vm;
    QSignalSpy approval(&vm, &StudioViewModel::launchAtLoginRequiresApprovalChanged);
    // Unlike the plain setters, the refresh is silent when the flag is already false.
    vm.refreshLaunchAtLoginApproval();
    EXPECT_FALSE(vm.launchAtLoginRequiresApproval());
    EXPECT_EQ(approval.count(), 0);
    // Raising the flag gives the first signal and the refresh that lowers it the second.
    vm.setLaunchAtLoginRequiresApproval(true);
    vm.refreshLaunchAtLoginApproval();
    EXPECT_FALSE(vm.launchAtLoginRequiresApproval());
    EXPECT_EQ(approval.count(), 2);
}

} // namespace
