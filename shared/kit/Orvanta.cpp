/*
 * Holds the process-wide configuration, starts the kit's services and decides where support files
 * and logs go. One lock guards the shared state. Detecting the configuration and making a test
 * folder run outside it, and the state is checked again under the lock before the result is
 * stored. The lock is not recursive, so code that holds it must not call `config` or another
 * function that takes it. Once set, the configuration is replaced but never emptied.
 */
#include "shared/kit/Orvanta.h"

#include "platform/Files.h"

#include "platform/Folders.h"
#include "shared/kit/AppBundle.h"
#include "shared/kit/AppLocationManager.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/AppUpdater.h"
#include "shared/kit/CrashReporter.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kit lock and what it guards. Held only to copy or replace these values.
struct KitState {
    std::mutex lock;
    std::optional<OrvantaConfig> config;
    std::optional<std::filesystem::path> testRootOverride;
    // The test root made for a bundle identifier; made anew when the identifier changes.
    std::optional<std::filesystem::path> madeTestRoot;
    std::string madeTestRootIdentifier;
};

KitState& state() {
    // Never destroyed, so that logging from exit-time code still finds it.
    static KitState* const kit = new KitState;
    return *kit;
}

void storeConfiguration(OrvantaConfig config) {
    // The first store follows the detection, like every later one.
    Orvanta::config();
    std::lock_guard guard(state().lock);
    state().config = std::move(config);
}

std::filesystem::path temporaryFolder() {
    // A relative TMPDIR is ignored, since its meaning would change with the working directory.
    if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') {
        return tmp;
    }
    return "/tmp";
}

std::optional<std::filesystem::path> makeTestRoot(const std::string& bundleIdentifier) {
    std::string name = bundleIdentifier;
    for (char& c : name) {
        // A "/" would turn the name into a path through folders that may not exist, and `mkdtemp`
        // makes only the last one.
        if (c == '/') {
            c = '_';
        }
    }
    std::string pattern =
        (temporaryFolder() / (name + "-tests-" + std::to_string(::getpid()) + ".XXXXXX")).string();
    // `mkdtemp` replaces the X's in the buffer itself, so afterwards `pattern` holds the name of
    // the folder it made.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    std::filesystem::path made(pattern);
    if (!platform::isPrivateDirectory(made)) {
        return std::nullopt;
    }
    return made;
}

std::filesystem::path ensured(std::filesystem::path dir) {
    platform::createPrivateDirectories(dir);
    return dir;
}

} // namespace

namespace Orvanta {

OrvantaConfig config() {
    {
        // The inner block releases the lock before the detection; locking a `std::mutex` twice on
        // one thread would hang. The caller gets a copy, which stays valid when another thread
        // replaces the configuration.
        std::lock_guard guard(state().lock);
        if (state().config) {
            return *state().config;
        }
    }
    OrvantaConfig detected = OrvantaConfig::autoDetectedFromBundle(AppBundle::main());
    std::lock_guard guard(state().lock);
    // Two threads may both have detected. The first to store wins, and the other returns the
    // stored value instead of its own.
    if (!state().config) {
        state().config = std::move(detected);
    }
    return *state().config;
}

void configure(OrvantaConfig config) {
    storeConfiguration(std::move(config));
    CrashReporter::shared().reloadConfiguration();
}

void updateStrings(OrvantaStrings strings) {
    // Makes sure that a configuration exists, as the line below dereferences the optional. It
    // can't be done under the lock, because `config` takes it too.
    Orvanta::config();
    std::lock_guard guard(state().lock);
    state().config->strings = std::move(strings);
}

void start(OrvantaConfig config, bool promptMoveToApplications, std::function<bool()> canRelaunchSafely,
           std::function<void()> willRelaunchForUpdate) {
    storeConfiguration(std::move(config));
    CrashReporter& reporter = CrashReporter::shared();
    reporter.reloadConfiguration();
    AppLogger::shared();
    // Only the crash handling hangs on `markStarted`. A repeated `start` still stores the
    // configuration and goes on to the updater.
    if (reporter.markStarted()) {
        reporter.installCrashHandlers();
        if (reporter.isReportingEnabled()) {
            reporter.processPendingReports();
        } else {
            reporter.purgeLocalReports();
        }
    }
    AppUpdater& updater = AppUpdater::shared();
    // An empty function leaves an earlier handler in place. Both handlers are set before
    // `updater.start()`, so the updater never runs without the ones given here.
    if (canRelaunchSafely) {
        updater.canRelaunchSafelyHandler = std::move(canRelaunchSafely);
    }
    if (willRelaunchForUpdate) {
        updater.willRelaunchHandler = std::move(willRelaunchForUpdate);
    }
    updater.start();
    if (promptMoveToApplications) {
        AppLocationManager::checkAndPromptMove();
    }
}

bool isRunningTests() {
    const char* value = std::getenv("ORVANTA_TEST_MODE");
    // Only the exact text "1" turns test mode on; "true" or "01" doesn't.
    return value && std::string_view(value) == "1";
}

std::optional<std::filesystem::path> testCertificateAuthorityFile() {
    const char* file = std::getenv("NIMBREL_TEST_CA_FILE");
    // Outside test mode the variable has no effect, even when it is set.
    if (!isRunningTests() || file == nullptr || file[0] == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(file);
}

std::filesystem::path testRootDirectory() {
    {
        std::lock_guard guard(state().lock);
        // An override is returned as it is, neither created nor checked here.
        if (state().testRootOverride) {
            return *state().testRootOverride;
        }
    }
    const std::string identifier = config().bundleIdentifier;
    std::optional<std::filesystem::path> made;
    {
        std::lock_guard guard(state().lock);
        if (state().madeTestRootIdentifier == identifier) {
            made = state().madeTestRoot;
        }
    }
    // The folder may have been deleted or changed since it was made, so it is checked at each call
    // and replaced when it no longer passes.
    if (made && platform::isPrivateDirectory(*made)) {
        return *made;
    }
    auto fresh = makeTestRoot(identifier);
    std::lock_guard guard(state().lock);
    // `made` is what this thread saw before. A different stored root must come from another thread
    // in the meantime, while an equal one has just failed the check above and must not be
    // returned.
    if (state().madeTestRootIdentifier == identifier && state().madeTestRoot != made &&
        state().madeTestRoot && platform::isPrivateDirectory(*state().madeTestRoot)) {
        // Another thread made one meanwhile; ours goes.
        if (fresh) {
            ::rmdir(fresh->c_str());
        }
        return *state().madeTestRoot;
    }
    if (!fresh) {
        // Nothing safe could be made: a path below which no folder can ever be created, so that
        // nothing is written to a predictable place in a shared folder.
        return std::filesystem::path("/dev/null") / (identifier + "-tests");
    }
    state().madeTestRoot = fresh;
    state().madeTestRootIdentifier = identifier;
    return *fresh;
}

void setTestRootDirectoryOverride(std::optional<std::filesystem::path> directory) {
    std::lock_guard guard(state().lock);
    state().testRootOverride = std::move(directory);
}

std::filesystem::path supportDirectoryURL() {
    // Support files and logs share one root in test mode; otherwise they lie under two different
    // home folders.
    if (isRunningTests()) {
        return ensured(testRootDirectory() / "Support");
    }
    return ensured(platform::dataHomeDirectory() / config().supportFolderName);
}

std::filesystem::path logsDirectoryURL() {
    if (isRunningTests()) {
        return ensured(testRootDirectory() / "Logs");
    }
    return ensured(platform::stateHomeDirectory() / config().supportFolderName / "logs");
}

} // namespace Orvanta
