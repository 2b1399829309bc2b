// The engine as a program plays its sound on SDL's disk device: the built-in melody is heard, a muted
// engine is silent.
#include "platform/UserDefaults.h"
#include "shared/themes/ThemeSavedProfile.h"
#include "tests/support/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <csignal>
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

// The first theme's stored profile with music on and the rain's sound off, past every one-time reset.
void storeSettings(bool soundOn) {
    auto defaults = platform::UserDefaults::openApplication(platform::DefaultsDomain::engine);
    defaults->set("NimbrelFirstRunOnboardedV1", true);
    defaults->set("SoundEnabledPref", soundOn);
    const std::string theme = "01-velmora";
    defaults->set("ActiveThemeIdPref", theme);
    defaults->set("NimbrelBaselineNormalizedV2_" + theme, true);
    defaults->set("NimbrelPureHarpSuiteMigV1_" + theme, true);
    ThemeSavedProfile profile = ThemeSavedProfile::defaults(theme, nullptr);
    profile.melodyEnabled = true;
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

} // namespace
