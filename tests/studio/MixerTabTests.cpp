#include "platform/QtText.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/themes/ThemeResources.h"
#include "studio/NimbrelStudioWindowController.h"
#include "studio/StudioViewModel.h"
#include "tests/studio/StudioTestSupport.h"
#include "tests/studio/StudioWindowTestSupport.h"

#include <QDropEvent>
#include <QMetaProperty>
#include <QMimeData>
#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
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
        const auto mixer = m.vm.property("mixer").value<StudioMixerValue>();
        const QMetaObject& type = StudioMixerValue::staticMetaObject;
        EXPECT_EQ(type.property(type.indexOfProperty(c.key)).readOnGadget(&mixer).toDouble(), c.value);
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
    const AudioMixerConfig before = m.vm.mixer();
    m.vm.setMixerSwitch("toggleMasterSound", false);
    m.vm.changeMixerSlider("rainSoundMode", 1);
    m.vm.commitMixerSlider("volume", 0.5);
    EXPECT_EQ(m.vm.mixer(), before);
    EXPECT_EQ(m.switches.size(), 3u);
    EXPECT_EQ(m.values.size(), 1u);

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
        EXPECT_EQ(StudioViewModel::percentText(factor, AppLanguage::en), shown) << factor;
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
    EXPECT_EQ(vm.pitchText(1.0), "1.00×");
    EXPECT_EQ(vm.pitchText(nan), "0.00×");
    // Numbers follow the app's language: its decimal mark, its space before the percent sign.
    vm.setActiveLanguage(AppLanguage::de);
    EXPECT_EQ(vm.pitchText(1.25), "1,25×");
    EXPECT_EQ(vm.percentLabel(1.0).toStdString(), "100\u00a0%");
    vm.setActiveLanguage(AppLanguage::fr);
    EXPECT_EQ(vm.percentLabel(0.5).toStdString(), "50\u202f%");
    vm.setActiveLanguage(AppLanguage::ja);
    EXPECT_EQ(vm.pitchText(1.25), "1.25×");
    EXPECT_EQ(vm.percentLabel(0.5).toStdString(), "50%");
    EXPECT_EQ(vm.pondStageAndLengthText("成魚", 21.7).toStdString(), "（成魚・21cm）");
    vm.setActiveLanguage(AppLanguage::fr);
    EXPECT_EQ(vm.pondStageAndLengthText("Adulte", 21.7).toStdString(), "(Adulte · 21\u00a0cm)");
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

class MixerTab : public ::testing::Test {
protected:
    void SetUp() override {
        themes = builtinStudioThemes();
        ASSERT_EQ(themes.size(), 2u);
        vm.setThemes(themes);
        vm.setActiveThemeId("01-velmora");
        vm.selectTab(StudioTab::mixer);
        controller = std::make_unique<NimbrelStudioWindowController>(vm);
    }

    void present() { presentStudioWindow(*controller); }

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
        const auto topOf = [&] {
            return target->mapToItem(flick, QPointF(0, 0)).y() + flick->property("contentY").toDouble();
        };
        // The content is laid out with the next frame; it must reach the target first.
        ASSERT_TRUE(waitUntil(
            [&] { return flick->property("contentHeight").toDouble() >= topOf() + target->height(); }));
        // Within the content's bounds, so that the scroller never moves back by itself later.
        const double bottom = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
        QQmlProperty(flick, "contentY").write(std::clamp(topOf() - 40, 0.0, bottom));
        QCoreApplication::processEvents();
    }
    // Presses on a slider at a fraction of its width; the drag then goes sideways only (a vertical move
    // would hand it to the scroller).
    void pressOn(QQuickItem* slider, double fraction) {
        dragY = pointIn(slider, fraction).y();
        QTest::mousePress(&controller->window(), Qt::LeftButton, {}, pointIn(slider, fraction));
    }
    QPoint dragPoint(QQuickItem* slider, double fraction) const {
        return {pointIn(slider, fraction).x(), dragY};
    }
    // Moves the pressed pointer until `condition` holds: a move can be merged into the next frame's, so
    // it is sent again while the condition waits.
    bool moveUntil(QQuickItem* slider, double fraction, const std::function<bool()>& condition) {
        return waitUntil([&] {
            QTest::mouseMove(&controller->window(), dragPoint(slider, fraction));
            return condition();
        });
    }
    void click(QQuickItem* target) {
        scrollTo(target);
        QTest::mouseClick(&controller->window(), Qt::LeftButton, {}, centreOf(target));
    }

    std::vector<ThemeCartridge> themes;
    StudioViewModel vm;
    ToastRecorder toasts{vm};
    std::unique_ptr<NimbrelStudioWindowController> controller;
    int dragY = 0;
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
              platform::qtString(mixer.densityLabel));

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
              platform::qtString(mixer.sizeLabel));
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
    pressOn(slider, 0.2);
    for (double f = 0.25; f <= 0.9; f += 0.05) {
        QTest::mouseMove(window, dragPoint(slider, f));
    }
    ASSERT_TRUE(moveUntil(slider, 0.9, [&] { return vm.mixer().rainRippleStrength > 1.5; }));
    const double beforeLastMove = vm.mixer().rainRippleStrength;
    now += 0.04;
    ASSERT_TRUE(moveUntil(slider, 0.95, [&] { return vm.mixer().rainRippleStrength > beforeLastMove; }));
    QTest::mouseRelease(window, Qt::LeftButton, {}, dragPoint(slider, 0.95));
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
              QString::fromStdString(StudioViewModel::percentText(sent[2].value, vm.activeLanguage())));
    EXPECT_DOUBLE_EQ(item("mixerLivePreview")->property("rainRippleStrength").toDouble(), sent[2].value);

    // An engine snapshot moves the resting slider.
    AudioMixerConfig fromEngine = vm.mixer();
    fromEngine.rainRippleStrength = 0.5;
    vm.setMixer(fromEngine);
    EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), 0.5);
}

// Every slider of the tab spans the range the mixer record gives its key.
TEST_F(MixerTab, EverySliderSpansItsKeysRange) {
    vm.setMelodyEnabled(true);
    present();
    const auto slider = [&](const char* within, const char* name) -> QQuickItem* {
        QQuickItem* group = within ? item(within) : nullptr;
        return within ? (group ? item(group, name) : nullptr) : item(name);
    };
    struct Case {
        const char* within;
        const char* name;
        double from;
        double to;
    };
    const Case cases[] = {
        {nullptr, "masterVolumeSlider", 0.05, 1.4},
        {"rainToggleRow", "strengthSlider", 0.15, 2.0},
        {"secondaryToggleRow", "strengthSlider", 0.4, 2.0},
        {nullptr, "musicVolumeSlider", 0.0, 1.5},
    };
    for (const Case& c : cases) {
        QQuickItem* found = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (found = slider(c.within, c.name)) != nullptr; })) << c.name;
        EXPECT_DOUBLE_EQ(found->property("from").toDouble(), c.from) << c.name;
        EXPECT_DOUBLE_EQ(found->property("to").toDouble(), c.to) << c.name;
    }
    for (const char* channel : {"soundChannel:rain", "soundChannel:water", "soundChannel:celestial"}) {
        QQuickItem* block = item(channel);
        ASSERT_NE(block, nullptr) << channel;
        QQuickItem* volume = item(item(block, "channelVolume"), "channelSlider");
        QQuickItem* pitch = item(item(block, "channelPitch"), "channelSlider");
        ASSERT_TRUE(volume && pitch) << channel;
        EXPECT_DOUBLE_EQ(volume->property("from").toDouble(), 0.05) << channel;
        EXPECT_DOUBLE_EQ(volume->property("to").toDouble(), 1.5) << channel;
        EXPECT_DOUBLE_EQ(pitch->property("from").toDouble(), 0.65) << channel;
        EXPECT_DOUBLE_EQ(pitch->property("to").toDouble(), 1.45) << channel;
    }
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
    EXPECT_EQ(toasts.last(), strings.toast.actionTriggered(vm.themeControlLabels().actionButtonLabel));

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
    EXPECT_EQ(toasts.last(), text(strings.toast.defaultsRestored));
}

TEST_F(MixerTab, SoundChannelsDividersAndControlsFollowTheSwitches) {
    present();
    const auto strings = AppLocaleStrings::forLanguage(AppLanguage::en);
    std::vector<std::pair<std::string, bool>> flags;
    std::vector<std::string> tests;
    vm.onUpdateBool = [&](std::string key, bool value) {
        flags.emplace_back(key, value);
        if (key == "toggleMasterSound") {
            vm.setSoundEnabled(value);
        }
    };
    vm.onTestSoundChannel = [&](std::string channel) { tests.push_back(std::move(channel)); };
    ASSERT_TRUE(waitUntil([&] { return shown("soundChannel:celestial"); }));
    // Every block starts with the divider that separates it from the part above.
    EXPECT_TRUE(shown("soundChannel:rain") && shown("soundChannel:water"));

    struct Case {
        const char* what;
        std::function<void(ThemeCartridge&)> change;
        std::vector<const char*> blocks;
    };
    for (const Case& c : std::vector<Case>{
             {"only water",
              [](ThemeCartridge& t) {
                  t.uiControls.showRainChannel = false;
                  t.uiControls.showCelestialChannel = false;
              },
              {"water"}},
             {"an emoji alone hides water",
              [](ThemeCartridge& t) { t.uiControls.touchSoundLabel = "\xF0\x9F\x92\xA7"; },
              {"rain", "celestial"}},
             {"nothing but the master row",
              [](ThemeCartridge& t) {
                  t.uiControls.showRainChannel = false;
                  t.uiControls.showCelestialChannel = false;
                  t.uiControls.touchSoundLabel.clear();
              },
              {}},
         }) {
        SCOPED_TRACE(c.what);
        ThemeCartridge theme = themes.front();
        c.change(theme);
        vm.setThemes({theme});
        QCoreApplication::processEvents();
        for (const char* name : {"rain", "water", "celestial"}) {
            const bool expected = std::find_if(c.blocks.begin(), c.blocks.end(), [&](const char* b) {
                                      return std::string_view(b) == name;
                                  }) != c.blocks.end();
            EXPECT_EQ(shown(QString("soundChannel:") + name), expected) << name;
        }
    }
    vm.setThemes(themes);
    QCoreApplication::processEvents();

    // A channel switched off keeps only its label and switch; rain also loses its style chips.
    QQuickItem* rain = item("soundChannel:rain");
    ASSERT_NE(rain, nullptr);
    EXPECT_TRUE(item(rain, "rainStyleRow")->isVisible());
    EXPECT_EQ(item(rain, "rainStyleChip:3"), nullptr);
    click(item(rain, "channelSwitch"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm.mixer().rainSoundEnabled);
    EXPECT_FALSE(item(rain, "channelTestButton")->isVisible());
    EXPECT_FALSE(item(rain, "channelSliders")->isVisible());
    EXPECT_FALSE(item(rain, "rainStyleRow")->isVisible());

    // The celestial test button asks for the moon and says so.
    click(item(item("soundChannel:celestial"), "channelTestButton"));
    EXPECT_EQ(tests, std::vector<std::string>{"moon"});
    EXPECT_EQ(toasts.last(), text(strings.toast.testSoundPlayed));

    // The master switch moved off sends false, and the channels and the music group go with it.
    click(item("masterSoundSwitch"));
    QCoreApplication::processEvents();
    EXPECT_EQ(flags, (std::vector<std::pair<std::string, bool>>{{"toggleMasterSound", false}}));
    EXPECT_FALSE(shown("soundChannel:water"));
    EXPECT_FALSE(shown("masterVolumeControl"));
    EXPECT_FALSE(shown("musicGroup"));
}

TEST_F(MixerTab, MusicPlayerButtonsSeekAndPlaylist) {
    present();
    const auto mixer = AppLocaleStrings::forLanguage(AppLanguage::en).mixer;
    std::vector<std::string> calls;
    vm.onSetRepeatMode = [&](MusicRepeatMode mode) {
        calls.push_back("repeat:" + std::string(rawValue(mode)));
        vm.setMusicRepeatMode(mode);
    };
    vm.onSeekMusic = [&](double seconds) {
        calls.push_back("seek:" + std::to_string(static_cast<int>(seconds)));
    };
    vm.onSelectTrack = [&](std::string id) { calls.push_back("select:" + id); };
    vm.onRemoveMusicTrack = [&](std::string id) { calls.push_back("remove:" + id); };
    vm.onSetAudioResynthEnabled = [&](bool on) { calls.push_back(on ? "resynth:on" : "resynth:off"); };

    MusicTrackItem builtin;
    builtin.id = "builtin:0";
    builtin.title = "Moonlit Koi Pond";
    MusicTrackItem user;
    user.id = "user:1";
    user.title = "Evening Rain";
    user.kind = MusicTrackKind::audioFile;
    vm.setMusicPlaylist({builtin, user});
    vm.setCurrentTrackId("builtin:0");
    vm.setMelodyEnabled(true);
    vm.setMusicIsPlaying(true);
    vm.setMusicDurationSeconds(0.1);
    ASSERT_TRUE(waitUntil([&] { return shown("musicPlayerPanel"); }));
    EXPECT_FALSE(shown("seekRow"));

    // Rows: the playing mark on the current one, a delete button only on the user's track.
    QQuickItem* first = item("trackRow:builtin:0");
    QQuickItem* second = item("trackRow:user:1");
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(item(first, "trackNumber")->isVisible());
    EXPECT_TRUE(item(second, "trackNumber")->isVisible());
    EXPECT_FALSE(item(first, "trackDeleteButton")->isVisible());
    EXPECT_EQ(item(first, "trackBadge")->property("text").toString(),
              platform::qtString(mixer.trackBadgeBuiltin));
    EXPECT_EQ(item(second, "trackBadge")->property("text").toString(),
              platform::qtString(mixer.trackBadgeExternal));
    vm.setMusicIsPaused(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(item(first, "trackNumber")->isVisible());
    EXPECT_EQ(item("playPauseButton")->property("systemIcon").toString(), "play.fill");
    click(item(second, "trackDeleteButton"));
    click(item(second, "trackTitle"));
    // The playlist holds the user's audio file: the playback modes are offered, the analysis is not.
    EXPECT_TRUE(shown("playbackModeOptions"));
    vm.setAudioResynthSummary("D major · 120 notes");
    click(item("musicBoxResynthChip"));
    EXPECT_TRUE(vm.audioResynthEnabled());
    EXPECT_FALSE(shown("analysisLine"));

    // The repeat button asks for the next mode, wrapping round.
    for (int i = 0; i < 3; ++i) {
        click(item("repeatModeButton"));
        QCoreApplication::processEvents();
    }

    // Seeking: the thumb follows the drag without a word to the engine, one seek at the release.
    vm.setMusicDurationSeconds(180);
    vm.setMusicPositionSeconds(200);
    QQuickItem* seek = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (seek = item("seekSlider")) != nullptr && seek->isVisible(); }));
    EXPECT_EQ(item("positionText")->property("text").toString(), "3:20");
    EXPECT_DOUBLE_EQ(seek->property("value").toDouble(), 180);
    scrollTo(seek);
    QQuickWindow* window = &controller->window();
    pressOn(seek, 0.1);
    ASSERT_TRUE(waitUntil([&] { return vm.isSeekingMusic(); }));
    QTest::mouseMove(window, dragPoint(seek, 0.3));
    ASSERT_TRUE(moveUntil(seek, 0.5, [&] { return std::abs(vm.musicPositionSeconds() - 90) < 10; }));
    QTest::mouseRelease(window, Qt::LeftButton, {}, dragPoint(seek, 0.5));
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm.isSeekingMusic());

    const int seekedTo = static_cast<int>(vm.musicPositionSeconds());
    EXPECT_EQ(calls, (std::vector<std::string>{"remove:user:1", "select:user:1", "resynth:on",
                                               "repeat:loopOne", "repeat:shuffle", "repeat:loopAll",
                                               "seek:" + std::to_string(seekedTo)}));
}

TEST_F(MixerTab, FilesDroppedOnTheMusicBarGoOverInOneList) {
    present();
    std::vector<QList<QUrl>> drops;
    vm.onDropMultipleURLs = [&](QList<QUrl> urls) { drops.push_back(std::move(urls)); };
    vm.setMelodyEnabled(true);
    QQuickItem* bar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (bar = item("musicDropZone")) != nullptr && bar->isVisible(); }));
    scrollTo(bar);
    QQuickWindow* window = &controller->window();
    const QPoint at = centreOf(bar);
    const auto dragOver = [&](QMimeData& data) {
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window, &move);
    };
    const auto drop = [&](QMimeData& data) {
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window, &dropped);
        QCoreApplication::processEvents();
    };

    QMimeData files;
    files.setUrls(
        {QUrl::fromLocalFile("/m/a.mp3"), QUrl::fromLocalFile("/m/b.txt"), QUrl::fromLocalFile("/m/c.mid")});
    dragOver(files);
    EXPECT_TRUE(bar->property("isDropTargeted").toBool());
    drop(files);
    EXPECT_FALSE(bar->property("isDropTargeted").toBool());
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops.front(), files.urls());

    // Moved on past the bar, the drag is the window's again, and so is the drop.
    dragOver(files);
    const QPoint elsewhere = centreOf(item("musicSwitchRow"));
    QDragMoveEvent away(elsewhere, Qt::CopyAction, &files, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &away);
    EXPECT_FALSE(bar->property("isDropTargeted").toBool());
    EXPECT_TRUE(shown("dropOverlay"));
    QDropEvent droppedElsewhere(elsewhere, Qt::CopyAction, &files, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &droppedElsewhere);
    QCoreApplication::processEvents();
    EXPECT_EQ(drops.size(), 2u);
    EXPECT_FALSE(shown("dropOverlay"));

    // A text snippet carries no file: nothing is handed over.
    QMimeData snippet;
    snippet.setText("just words");
    dragOver(snippet);
    drop(snippet);
    EXPECT_EQ(drops.size(), 2u);
}

TEST_F(MixerTab, KoiPondRowAsksForTheEnginesPondAndOpensTheSheet) {
    present();
    int refreshes = 0;
    int feeds = 0;
    vm.onRefreshPondState = [&] { ++refreshes; };
    vm.onPondFeed = [&] { ++feeds; };
    ASSERT_TRUE(waitUntil([&] { return shown("mixerVisualGroup"); }));
    ASSERT_TRUE(vm.activeTheme()->waterEnabled && vm.activeTheme()->koiCount > 0);
    EXPECT_FALSE(shown("koiPondRow"));
    EXPECT_EQ(refreshes, 0);

    PondStateSnapshot pond = vm.pond();
    pond.available = true;
    pond.fishCount = 7;
    pond.maxCapacity = 22;
    pond.pondCoins = 12345;
    vm.setPond(pond);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown("koiPondRow"));
    EXPECT_EQ(refreshes, 1);
    const auto strings = AppLocaleStrings::forLanguage(AppLanguage::en);
    EXPECT_EQ(item("pondSummaryBadge")->childItems().front()->property("text").toString(),
              QString::fromStdString(strings.mixer.pondSummaryBadge(7, 22, 12345)));

    click(item("pondFeedButton"));
    EXPECT_EQ(feeds, 1);
    EXPECT_EQ(toasts.last(), text(strings.toast.pondFed));
    click(item("managePondButton"));
    EXPECT_EQ(refreshes, 2);
    // Coming back to the tab brings the row into view again: one more refresh.
    vm.selectTab(StudioTab::system);
    vm.selectTab(StudioTab::mixer);
    ASSERT_TRUE(waitUntil([&] { return shown("koiPondRow"); }));
    EXPECT_EQ(refreshes, 3);
    click(item("managePondButton"));
    EXPECT_TRUE(vm.showPondSheet());
    // Under the sheet the tile's scene rests.
    EXPECT_FALSE(item("mixerLivePreview")->property("isActive").toBool());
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

// The texts of `root`'s shown items.
void collectShownTexts(QQuickItem* root, QStringList& texts) {
    if (!root->isVisible()) {
        return;
    }
    if (root->inherits("QQuickText")) {
        texts.append(root->property("text").toString());
    }
    for (QQuickItem* child : root->childItems()) {
        collectShownTexts(child, texts);
    }
}

// The tab, built once, takes each new language's texts, and every one fits.
TEST_F(MixerTab, EveryTextFollowsTheLanguageAndFitsAtTheSmallestWindow) {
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
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ko, AppLanguage::ja, AppLanguage::de}) {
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
        const QString master =
            QString::fromUtf8(AppLocaleStrings::forLanguage(language).mixer.masterSoundLabel.data());
        EXPECT_TRUE(waitUntil([&] {
            QStringList texts;
            collectShownTexts(content, texts);
            return texts.contains(master);
        })) << master.toStdString();
        ASSERT_TRUE(waitUntil([&] { return controller->window().width() == 780; }));
        EXPECT_TRUE(item("musicSwitch")->property("isOn").toBool());
        QStringList cut;
        collectCutTexts(content, cut);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(" | ").toStdString();
        if (shots) {
            QQuickItem* flick = item("scroller");
            for (int page = 0; page < 4; ++page) {
                QQmlProperty(flick, "contentY").write(page * 420.0);
                QCoreApplication::processEvents();
                controller->window().grabWindow().save(QString("%1/mixer-%2-%3.png")
                                                           .arg(shots, platform::qtString(rawValue(language)))
                                                           .arg(page));
            }
            QQmlProperty(flick, "contentY").write(0.0);
        }
    }
}

} // namespace
