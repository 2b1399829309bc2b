#include "shared/localization/AppLocaleStrings.h"
#include "shared/themes/ThemeResources.h"
#include "studio/NimbrelStudioWindowController.h"
#include "studio/StudioViewModel.h"
#include "tests/studio/StudioTestSupport.h"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string text(std::string_view value) {
    return std::string(value);
}

// One report of a mixer control, as the view model's callbacks receive it.
struct Sent {
    std::string key;
    double value = 0;
    bool transient = false;
    friend bool operator==(const Sent&, const Sent&) = default;
    friend void PrintTo(const Sent& s, std::ostream* out) {
        *out << s.key << "=" << s.value << (s.transient ? " (transient)" : " (final)");
    }
};

// A view model whose mixer callbacks record what they are given, on a clock the test sets.
struct RecordingModel {
    RecordingModel() {
        vm.setMixerClock([this] { return now; });
        vm.onUpdateMixerValue = [this](std::string key, double value, bool transient) {
            values.push_back({std::move(key), value, transient});
        };
        vm.onUpdateMixerBool = [this](std::string key, bool value) {
            switches.emplace_back(std::move(key), value);
        };
    }
    StudioViewModel vm;
    double now = 0;
    std::vector<Sent> values;
    std::vector<std::pair<std::string, bool>> switches;
};

TEST(MixerSending, TransientSendsAreThinnedPerKeyAndEveryEditEndsWithItsFinalValue) {
    enum class Step { change, commit, chip };
    struct Case {
        double time;
        Step step;
        const char* key;
        double value;
        bool sent;
    };
    // Times are seconds of the fake media clock, from 0 so that their differences are exact.
    const Case cases[] = {
        {0.000, Step::change, "rainVolume", 0.50, true},  // a key's first change goes out at once
        {0.020, Step::change, "rainVolume", 0.55, false}, // 20 ms later: only the local value
        {0.025, Step::change, "waterPitch", 0.90, true},  // another key has its own stamp
        {0.031, Step::change, "rainVolume", 0.57, false}, // still under 32 ms
        {0.032, Step::change, "rainVolume", 0.60, true},  // 32 ms after the last send
        {0.040, Step::commit, "rainVolume", 0.62, true},  // the final value, however recent
        {0.050, Step::change, "rainVolume", 0.70, false}, // a new drag right after: the final stamped
        {0.051, Step::chip, "rainSoundMode", 2, true},    // chips never wait
        {0.052, Step::chip, "rainSoundMode", 1, true},    {0.080, Step::change, "rainVolume", 0.75, true},
        {0.081, Step::commit, "rainVolume", 0.75, true},
    };
    RecordingModel m;
    std::vector<Sent> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        m.now = c.time;
        const QString key = QString::fromUtf8(c.key);
        switch (c.step) {
        case Step::change:
            m.vm.changeMixerSlider(key, c.value);
            break;
        case Step::commit:
            m.vm.commitMixerSlider(key, c.value);
            break;
        case Step::chip:
            m.vm.selectRainStyle(static_cast<int>(c.value));
            break;
        }
        if (c.sent) {
            expected.push_back({c.key, c.value, c.step == Step::change});
        }
        EXPECT_EQ(m.values, expected);
        // The local value follows every step.
        EXPECT_EQ(m.vm.property("mixer").toMap().value(key).toDouble(), c.value);
    }
    // Chips left no stamp; the sliders' stamps are their last sends.
    EXPECT_EQ(m.vm.lastMixerSendTimeByKey,
              (MixerSliderSending::Stamps{{"rainVolume", 0.081}, {"waterPitch", 0.025}}));
}

TEST(MixerSending, SwitchesSendAtOnceAndAbsentCallbacksStillChangeTheLocalValue) {
    RecordingModel m;
    m.vm.changeMixerSlider("rainVolume", 0.4);
    m.vm.setMixerSwitch("rainSoundEnabled", false);
    m.vm.setMixerSwitch("rainSoundEnabled", true);
    m.vm.setMixerSwitch("celestialEnabled", false);
    EXPECT_EQ(m.switches,
              (std::vector<std::pair<std::string, bool>>{
                  {"rainSoundEnabled", false}, {"rainSoundEnabled", true}, {"celestialEnabled", false}}));
    EXPECT_FALSE(m.vm.mixer().celestialEnabled);
    EXPECT_EQ(m.vm.lastMixerSendTimeByKey.size(), 1u);
    // A key that is no mixer field changes and sends nothing.
    m.vm.setMixerSwitch("petalEnabled", false);
    m.vm.changeMixerSlider("petalPitch", 1.2);
    EXPECT_TRUE(m.vm.mixer().petalEnabled);
    EXPECT_EQ(m.vm.mixer().petalPitch, 1.0);
    EXPECT_EQ(m.switches.size(), 3u);

    StudioViewModel bare;
    bare.changeMixerSlider("masterVolume", 0.3);
    bare.commitMixerSlider("melodyVolume", 0.2);
    bare.setMixerSwitch("waterEnabled", false);
    bare.selectRainStyle(2);
    EXPECT_EQ(bare.mixer().masterVolume, 0.3);
    EXPECT_EQ(bare.mixer().melodyVolume, 0.2);
    EXPECT_FALSE(bare.mixer().waterEnabled);
    EXPECT_EQ(bare.mixer().rainSoundMode, 2);
}

TEST(MixerTexts, LabelsPresetNamesAndShownNumbers) {
    const struct {
        const char* label;
        const char* cleaned;
    } labels[] = {
        {"\xF0\x9F\x8C\xA7 Rain", "Rain"},              // emoji, space, word
        {"\xF0\x9F\x8C\xA7\xEF\xB8\x8F  Rain", "Rain"}, // with its variation selector
        {"(warm) Rain", "(warm) Rain"},
        {"3D Petals", "3D Petals"},
        {"\xF0\x9F\x92\xA7", ""},                      // one emoji alone
        {"\xE2\x98\x85 \xEB\xB9\x84", "\xEB\xB9\x84"}, // a Hangul letter stays
    };
    for (const auto& c : labels) {
        EXPECT_EQ(StudioViewModel::cleanToggleLabel(std::string_view(c.label)), c.cleaned) << c.label;
    }
    for (const auto& [name, shortName] :
         std::vector<std::pair<std::string, std::string>>{{"Aurora (cool)", "Aurora"},
                                                          {"(cool) Aurora", "(cool) Aurora"},
                                                          {"Dawn Mist \t(warm)", "Dawn Mist"},
                                                          {"Plain", "Plain"},
                                                          {"", ""}}) {
        EXPECT_EQ(StudioViewModel::presetShortName(name), shortName) << name;
    }

    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [factor, shown] :
         std::vector<std::pair<double, std::string>>{{1.0, "100%"},
                                                     {0.155, "16%"},
                                                     {0.625, "63%"},
                                                     {1.234, "123%"},
                                                     {0.0, "0%"},
                                                     {-0.005, "-1%"},
                                                     {nan, "0%"},
                                                     {inf, "0%"},
                                                     {-inf, "0%"},
                                                     {1e300, "9007199254740992%"}}) {
        EXPECT_EQ(StudioViewModel::percentText(factor), shown) << factor;
    }
    for (const auto& [seconds, shown] :
         std::vector<std::pair<double, std::string>>{{59.5, "1:00"},
                                                     {59.4, "0:59"},
                                                     {-3, "0:00"},
                                                     {3600, "60:00"},
                                                     {3725, "62:05"},
                                                     {200, "3:20"},
                                                     {nan, "0:00"},
                                                     {inf, "0:00"},
                                                     {1e300, "150119987579016:32"}}) {
        EXPECT_EQ(StudioViewModel::formatPlaybackTime(seconds), shown) << seconds;
    }
    StudioViewModel vm;
    EXPECT_EQ(vm.pitchText(1.0), "1.00x");
    EXPECT_EQ(vm.pitchText(nan), "0.00x");
}

TEST(MixerTexts, TrackBadgesRepeatCycleAndVolumeSymbol) {
    StudioViewModel vm;
    const auto mixer = AppLocaleStrings::forLanguage(vm.activeLanguage()).mixer;
    struct Case {
        const char* id;
        MusicTrackKind kind;
        double duration;
        std::string badge;
    };
    for (const Case& c : std::vector<Case>{
             {"builtin:0", MusicTrackKind::builtinSynth, 1, text(mixer.trackBadgeBuiltin)},
             {"builtin:1", MusicTrackKind::builtinSynth, 95, mixer.trackBadgeBuiltinWithDuration("1:35")},
             // A built-in id of 1 s or less goes by its kind: an audio file's length.
             {"builtin:2", MusicTrackKind::audioFile, 0.8, "0:01"},
             {"user:a", MusicTrackKind::audioFile, 0, text(mixer.trackBadgeExternal)},
             {"user:b", MusicTrackKind::midiFile, 0, "MIDI"},
             {"user:c", MusicTrackKind::audioFile, 61.2, "1:01"},
             {"user:d", MusicTrackKind::midiFile, 61.2, "1:01"},
             {"user:e", MusicTrackKind::audioFile, std::numeric_limits<double>::quiet_NaN(),
              text(mixer.trackBadgeExternal)},
         }) {
        MusicTrackItem track;
        track.id = c.id;
        track.kind = c.kind;
        track.durationSeconds = c.duration;
        EXPECT_EQ(vm.trackBadgeText(track), c.badge) << c.id;
    }
    EXPECT_EQ(StudioViewModel::nextRepeatMode(MusicRepeatMode::loopAll), MusicRepeatMode::loopOne);
    EXPECT_EQ(StudioViewModel::nextRepeatMode(MusicRepeatMode::loopOne), MusicRepeatMode::shuffle);
    EXPECT_EQ(StudioViewModel::nextRepeatMode(MusicRepeatMode::shuffle), MusicRepeatMode::loopAll);
    EXPECT_EQ(StudioViewModel::musicVolumeSymbol(0.005), "speaker.slash.fill");
    EXPECT_EQ(StudioViewModel::musicVolumeSymbol(0.0051), "speaker.wave.1.fill");
    EXPECT_EQ(StudioViewModel::musicVolumeSymbol(0.5), "speaker.wave.2.fill");
}

TEST(MixerTexts, ControlLabelsAreTheActiveThemesElseTheWaterDefaults) {
    StudioViewModel vm;
    vm.setThemes({});
    EXPECT_EQ(vm.themeControlLabels(), ThemeUIControls::defaults(true, true, vm.activeLanguage()));
    ThemeCartridge theme;
    theme.id = "a.b";
    theme.uiControls.rainToggleLabel = "Drizzle";
    vm.setThemes({theme});
    EXPECT_EQ(vm.themeControlLabels().rainToggleLabel, "Drizzle");
}

std::vector<ThemeCartridge> builtinThemes() {
    std::vector<ThemeCartridge> themes;
    for (const char* name : {"01-velmora", "04-pixel-campfire-cabin"}) {
        if (auto theme =
                ThemeCartridge::load(ThemeResources::builtinThemesFolder() / name, AppLanguage::en)) {
            themes.push_back(*theme);
        }
    }
    return themes;
}

QString qtext(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

class MixerTab : public ::testing::Test {
protected:
    void SetUp() override {
        themes = builtinThemes();
        ASSERT_EQ(themes.size(), 2u);
        vm.setThemes(themes);
        vm.setActiveThemeId("01-velmora");
        vm.selectTab(StudioTab::mixer);
        controller = std::make_unique<NimbrelStudioWindowController>(vm);
    }

    void present() {
        controller->presentWindow(QPointF(10, 10));
        ASSERT_NE(controller->rootView(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->window()));
        controller->window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&controller->window()));
    }

    QQuickItem* item(const QString& name) const { return findItem(controller->rootView(), name); }
    QQuickItem* item(QQuickItem* within, const QString& name) const { return findItem(within, name); }
    bool shown(const QString& name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    QPoint pointIn(QQuickItem* target, double fraction) const {
        return target->mapToScene(QPointF(target->width() * fraction, target->height() / 2)).toPoint();
    }
    QPoint centreOf(QQuickItem* target) const { return pointIn(target, 0.5); }
    // Brings an item of the scrolling content into the window.
    void scrollTo(QQuickItem* target) {
        QQuickItem* flick = item("scroller");
        ASSERT_NE(flick, nullptr);
        const double contentY = QQmlProperty(flick, "contentY").read().toDouble();
        const double top = target->mapToItem(flick, QPointF(0, 0)).y() + contentY;
        QQmlProperty(flick, "contentY").write(std::max(0.0, top - 40));
        QCoreApplication::processEvents();
    }
    void click(QQuickItem* target) {
        scrollTo(target);
        QTest::mouseClick(&controller->window(), Qt::LeftButton, {}, centreOf(target));
    }

    std::vector<ThemeCartridge> themes;
    StudioViewModel vm;
    std::unique_ptr<NimbrelStudioWindowController> controller;
};

TEST_F(MixerTab, RowsAppearWhereTheyApply) {
    present();
    const auto mixer = AppLocaleStrings::forLanguage(AppLanguage::en).mixer;
    ASSERT_TRUE(waitUntil([&] { return shown("mixerLiveTile"); }));
    EXPECT_TRUE(shown("presetChipsRow"));
    EXPECT_TRUE(shown("rainToggleRow"));

    // No theme at all: no tile and no preset row; the rain and secondary rows keep the default
    // labels, the secondary caption is the density one, and there is no pond row.
    vm.setThemes({});
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown("mixerLiveTile"));
    EXPECT_FALSE(shown("presetChipsRow"));
    EXPECT_FALSE(shown("koiPondRow"));
    ASSERT_TRUE(shown("rainToggleRow"));
    ASSERT_TRUE(shown("secondaryToggleRow"));
    const ThemeUIControls defaults = ThemeUIControls::defaults(true, true, AppLanguage::en);
    EXPECT_EQ(item(item("rainToggleRow"), "flagSwitch")->property("label").toString(),
              QString::fromStdString(StudioViewModel::cleanToggleLabel(defaults.rainToggleLabel)));
    QQuickItem* secondary = item("secondaryToggleRow");
    ASSERT_TRUE(item(secondary, "strengthControl")->isVisible());
    EXPECT_EQ(item(secondary, "strengthControl")->childItems().front()->property("text").toString(),
              qtext(mixer.densityLabel));

    // Rain off: the strength control goes and the switch stays.
    vm.setRainEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(item(item("rainToggleRow"), "strengthControl")->isVisible());
    EXPECT_TRUE(item(item("rainToggleRow"), "flagSwitch")->isVisible());

    // A theme without presets, toggle labels or koi: no visual group at all.
    ThemeCartridge bare = themes.front();
    bare.presets.clear();
    bare.koiCount = 0;
    bare.uiControls.rainToggleLabel.clear();
    bare.uiControls.secondaryToggleLabel.clear();
    vm.setThemes({bare});
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("mixerLiveTile"));
    EXPECT_FALSE(shown("mixerVisualGroup"));

    // Petals caption their slider with the size label.
    ThemeCartridge petals = themes.front();
    petals.particleMode = "petals";
    vm.setThemes({petals});
    QCoreApplication::processEvents();
    EXPECT_EQ(item(item("secondaryToggleRow"), "strengthControl")
                  ->childItems()
                  .front()
                  ->property("text")
                  .toString(),
              qtext(mixer.sizeLabel));
}

TEST_F(MixerTab, FlagSwitchesAskTheModelAndSpringBackWithoutAWorker) {
    present();
    QQuickItem* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = item("rainToggleRow")) != nullptr && row->isVisible(); }));
    QQuickItem* toggle = item(row, "flagSwitch");
    ASSERT_TRUE(vm.rainEnabled());
    click(toggle);
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm.rainEnabled());
    EXPECT_TRUE(toggle->property("isOn").toBool());

    std::vector<std::pair<std::string, bool>> asked;
    vm.onUpdateBool = [&](std::string key, bool value) {
        asked.emplace_back(key, value);
        vm.setRainEnabled(value);
    };
    click(toggle);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, bool>>{{"rainEnabled", false}}));
    EXPECT_FALSE(toggle->property("isOn").toBool());
    EXPECT_FALSE(item(row, "strengthControl")->isVisible());
}

TEST_F(MixerTab, DraggingAStrengthSliderSendsOneTransientValuePerIntervalThenTheFinal) {
    present();
    double now = 100;
    vm.setMixerClock([&] { return now; });
    std::vector<Sent> sent;
    vm.onUpdateMixerValue = [&](std::string key, double value, bool transient) {
        sent.push_back({std::move(key), value, transient});
    };
    QQuickItem* slider = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        slider = item(item("rainToggleRow"), "strengthSlider");
        return slider && slider->isVisible();
    }));
    scrollTo(slider);
    QQuickWindow* window = &controller->window();
    QTest::mousePress(window, Qt::LeftButton, {}, pointIn(slider, 0.2));
    // Moves reach the slider with the next frame; each batch is waited for.
    for (double f = 0.25; f <= 0.9; f += 0.05) {
        QTest::mouseMove(window, pointIn(slider, f));
    }
    ASSERT_TRUE(waitUntil([&] { return vm.mixer().rainRippleStrength > 1.5; }));
    const double beforeLastMove = vm.mixer().rainRippleStrength;
    now += 0.04;
    QTest::mouseMove(window, pointIn(slider, 0.95));
    ASSERT_TRUE(waitUntil([&] { return vm.mixer().rainRippleStrength > beforeLastMove; }));
    QTest::mouseRelease(window, Qt::LeftButton, {}, pointIn(slider, 0.95));
    QCoreApplication::processEvents();

    // The clock stood still for the first moves: one transient send, then one when 40 ms passed,
    // then the final value, which the tile's preview and the model show.
    ASSERT_EQ(sent.size(), 3u) << ::testing::PrintToString(sent);
    EXPECT_TRUE(sent[0].transient && sent[1].transient && !sent[2].transient);
    for (const Sent& s : sent) {
        EXPECT_EQ(s.key, "rainRippleStrength");
        EXPECT_GE(s.value, 0.15);
        EXPECT_LE(s.value, 2.0);
    }
    EXPECT_GT(sent[2].value, 1.5);
    EXPECT_EQ(vm.mixer().rainRippleStrength, sent[2].value);
    EXPECT_EQ(item(item("rainToggleRow"), "strengthValue")->property("text").toString(),
              QString::fromStdString(StudioViewModel::percentText(sent[2].value)));
    EXPECT_DOUBLE_EQ(item("mixerLivePreview")->property("rainRippleStrength").toDouble(), sent[2].value);

    // An engine snapshot moves the resting slider.
    AudioMixerConfig fromEngine = vm.mixer();
    fromEngine.rainRippleStrength = 0.5;
    vm.setMixer(fromEngine);
    EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), 0.5);
}

TEST_F(MixerTab, ThemeActionAndResetConfirmation) {
    present();
    int winds = 0;
    int resets = 0;
    vm.onTriggerWind = [&] { ++winds; };
    vm.onResetDefaults = [&] { ++resets; };
    const auto strings = AppLocaleStrings::forLanguage(AppLanguage::en);
    QQuickItem* action = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (action = item("mixerThemeActionButton")) && action->isVisible(); }));
    const qint64 epoch = vm.previewActionEpoch();
    click(action);
    EXPECT_EQ(vm.previewActionEpoch(), epoch + 1);
    EXPECT_EQ(winds, 1);
    EXPECT_EQ(vm.toastMessage(), strings.toast.actionTriggered(vm.themeControlLabels().actionButtonLabel));

    click(item("mixerResetButton"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown("mixerResetButton"));
    ASSERT_TRUE(shown("mixerResetConfirmRow"));
    click(item("mixerResetCancelButton"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("mixerResetButton"));
    EXPECT_EQ(resets, 0);

    click(item("mixerResetButton"));
    QCoreApplication::processEvents();
    click(item("mixerResetConfirmButton"));
    QCoreApplication::processEvents();
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(shown("mixerResetButton"));
    EXPECT_EQ(vm.toastMessage(), text(strings.toast.defaultsRestored));
}

// The texts of `root`'s shown items that are cut off.
void collectCutTexts(QQuickItem* root, QStringList& cut) {
    if (!root->isVisible() || root->width() <= 0) {
        return;
    }
    if (root->inherits("QQuickText") && root->property("truncated").toBool()) {
        cut.append(root->property("text").toString());
    }
    for (QQuickItem* child : root->childItems()) {
        collectCutTexts(child, cut);
    }
}

TEST_F(MixerTab, EveryTextFitsAtTheSmallestWindowInEnglishAndKorean) {
    present();
    vm.setMelodyEnabled(true);
    vm.setMusicDurationSeconds(184);
    vm.setMusicPositionSeconds(61);
    MusicTrackItem builtin;
    builtin.id = "builtin:0";
    builtin.title = "Moonlit Koi Pond";
    builtin.durationSeconds = 184;
    MusicTrackItem user;
    user.id = "user:1";
    user.title = "Evening Rain Recording";
    user.kind = MusicTrackKind::audioFile;
    user.durationSeconds = 95;
    vm.setMusicPlaylist({builtin, user});
    controller->window().resize(NimbrelStudioWindowController::kMinimumSize);
    const char* shots = std::getenv("NIMBREL_TEST_SHOTS");
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ko}) {
        SCOPED_TRACE(rawValue(language));
        vm.setActiveLanguage(language);
        std::vector<ThemeCartridge> localized;
        for (const ThemeCartridge& theme : themes) {
            localized.push_back(*ThemeCartridge::load(theme.folderURL, language));
        }
        vm.setThemes(localized);
        QQuickItem* tab = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (tab = item("musicGroup")) != nullptr && tab->height() > 0; }));
        QQuickItem* content = item("contentArea");
        ASSERT_TRUE(waitUntil([&] { return controller->window().width() == 780; }));
        QStringList cut;
        collectCutTexts(content, cut);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(" | ").toStdString();
        if (shots) {
            QQuickItem* flick = item("scroller");
            for (int page = 0; page < 4; ++page) {
                QQmlProperty(flick, "contentY").write(page * 420.0);
                QCoreApplication::processEvents();
                controller->window().grabWindow().save(
                    QString("%1/mixer-%2-%3.png").arg(shots, qtext(rawValue(language))).arg(page));
            }
            QQmlProperty(flick, "contentY").write(0.0);
        }
    }
}

} // namespace
