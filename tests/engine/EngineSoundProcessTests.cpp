// The engine as a program plays its sound on SDL's disk device: the built-in melody is heard, a muted
// engine is silent, food dropped on the water with a right click is heard.
#include "platform/UserDefaults.h"
#include "shared/themes/ThemeProfiles.h"
#include "tests/support/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::waitFor;

fs::path home() {
    return fs::path(std::getenv("HOME"));
}

fs::path logFile() {
    return fs::path(std::getenv("XDG_STATE_HOME")) / "Nimbrel" / "logs" / "nimbrel.log";
}

// The first theme's stored profile with the rain's sound off and music on or off, past every one-time
// reset.
void storeSettings(bool soundOn, bool melodyOn = true) {
    auto defaults = platform::UserDefaults::openApplication(platform::DefaultsDomain::engine);
    defaults->set("NimbrelFirstRunOnboardedV1", true);
    defaults->set("SoundEnabledPref", soundOn);
    const std::string theme = "01-velmora";
    defaults->set("ActiveThemeIdPref", theme);
    defaults->set("NimbrelBaselineNormalizedV2_" + theme, true);
    defaults->set("NimbrelPureHarpSuiteMigV1_" + theme, true);
    ThemeSavedProfile profile = ThemeProfiles::themeDefaults(theme, nullptr);
    profile.melodyEnabled = melodyOn;
    profile.rainEnabled = false;
    profile.mixer.rainSoundEnabled = false;
    const std::string encoded = *profile.encode();
    defaults->set("NimbrelThemeProfileV1_" + theme,
                  platform::DefaultsValue::Data(encoded.begin(), encoded.end()));
    defaults->flush();
}

// The float samples SDL's disk device wrote so far.
std::vector<float> samples(const fs::path& file) {
    const std::string bytes = readFile(file);
    std::vector<float> out(bytes.size() / sizeof(float));
    std::copy_n(bytes.data(), out.size() * sizeof(float), reinterpret_cast<char*>(out.data()));
    return out;
}

double peak(const std::vector<float>& values) {
    double p = 0;
    for (float v : values) {
        if (std::isfinite(v)) {
            p = std::max(p, std::abs(static_cast<double>(v)));
        }
    }
    return p;
}

// The loudest stretch of `seconds` in the stereo samples [from, to): its root mean square.
double loudestStretch(const std::vector<float>& values, std::size_t from, std::size_t to, double seconds) {
    const std::size_t window = static_cast<std::size_t>(seconds * 48000) * 2;
    to = std::min(to, values.size());
    double loudest = 0;
    for (std::size_t start = from; start + window <= to; start += window / 4) {
        double sum = 0;
        for (std::size_t i = start; i < start + window; ++i) {
            const double v = std::isfinite(values[i]) ? values[i] : 0.0;
            sum += v * v;
        }
        loudest = std::max(loudest, std::sqrt(sum / static_cast<double>(window)));
    }
    return loudest;
}

struct RunningEngine {
    QProcess process;
    fs::path output;

    explicit RunningEngine(const std::string& name) : output(home() / (name + ".f32")) {
        fs::remove(output);
        fs::remove(logFile());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ORVANTA_TEST_MODE"));
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
        environment.insert(QStringLiteral("SDL_DISKAUDIOFILE"), QString::fromStdString(output.string()));
        process.setProcessEnvironment(environment);
        process.setProgram(QStringLiteral(NIMBREL_BUILD_DIR "/bin/Nimbrel"));
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
    }
    ~RunningEngine() {
        if (process.state() != QProcess::NotRunning) {
            test_support::signalProcess(process.processId(), SIGTERM);
            if (!process.waitForFinished(20000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
    bool running() const { return readFile(logFile()).find("] Engine running\n") != std::string::npos; }
};

TEST(EngineSoundProcess, TheMelodyIsHeardAndAMutedEngineIsSilent) {
    storeSettings(true);
    {
        RunningEngine engine("music");
        ASSERT_TRUE(engine.process.waitForStarted());
        ASSERT_TRUE(waitFor([&] { return engine.running(); }, std::chrono::seconds(60)));
        // Several of the melody's notes: well above the noise of an idle device.
        EXPECT_TRUE(waitFor([&] { return peak(samples(engine.output)) > 0.02; }, std::chrono::seconds(60)))
            << "peak " << peak(samples(engine.output));
    }

    storeSettings(false);
    RunningEngine muted("muted");
    ASSERT_TRUE(muted.process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return muted.running(); }, std::chrono::seconds(60)));
    // A muted engine keeps its device closed or writes silence: everything it wrote from its launch to
    // its clean quit.
    test_support::signalProcess(muted.process.processId(), SIGTERM);
    ASSERT_TRUE(muted.process.waitForFinished(30000));
    EXPECT_LT(peak(samples(muted.output)), 1e-4);
}

// Whether a window of the engine is shown (its stage: the stage takes no clicks itself, the engine
// reads them from the X server).
bool engineWindowShown() {
    return std::system("xdotool search --onlyvisible --class '^NimbrelStage$' >/dev/null 2>&1") == 0;
}

TEST(EngineSoundProcess, FoodDroppedOnTheWaterWithARightClickIsHeard) {
    storeSettings(true, false);
    RunningEngine engine("pellet");
    ASSERT_TRUE(engine.process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return engine.running(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitFor([&] { return engineWindowShown(); }, std::chrono::seconds(60))) << "the stage shows";

    // Without music or rain the scene is quiet: the device writes silence or stays closed.
    constexpr std::size_t second = 48000 * 2;
    const std::size_t clicked = samples(engine.output).size();
    // A right click on the water (the lower part of the screen) with koi in the pond drops food there.
    ASSERT_EQ(std::system("xdotool mousemove 640 700 click 3"), 0);
    ASSERT_TRUE(waitFor([&] { return samples(engine.output).size() > clicked + 2 * second; },
                        std::chrono::seconds(60)))
        << "the device writes after the click";
    const std::vector<float> all = samples(engine.output);
    const double quiet = loudestStretch(all, clicked > 3 * second ? clicked - 3 * second : 0, clicked, 0.1);
    const double drop = loudestStretch(all, clicked, clicked + 2 * second, 0.1);
    std::printf("loudest 0.1 s: %.6f in the %.2f s before the click, %.6f in the 2 s after it\n", quiet,
                static_cast<double>(std::min(clicked, 3 * second)) / second, drop);
    EXPECT_GT(drop, 0.002);
    EXPECT_GT(drop, 3 * quiet);
}

} // namespace
