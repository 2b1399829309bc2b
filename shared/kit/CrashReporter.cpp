/*
 * Stores crash reports as single JSON files and lets the user's switch decide whether any are
 * kept. Recording makes room under the quota, fills a report from the arguments and the running
 * process, sanitizes its texts and writes it in one step. Switching off disarms the raw signal
 * path, cancels the upload and empties the store. The upload code reads the DSN through currentDSN
 * under lock_, while the installation identifier has a cache and lock of its own.
 */
#include "shared/kit/CrashReporter.h"

#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/UserDefaults.h"
#include "shared/kit/AppBundle.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/PrivacySanitizer.h"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

// The switch, the store and its quota.

namespace {

namespace fs = std::filesystem;

// A report is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxReportBytes = 4 * 1024 * 1024;

std::shared_ptr<platform::UserDefaults> defaults() {
    return platform::UserDefaults::standard();
}

// An empty value means that this process has not resolved the identifier yet.
// resolveOrCreateInstanceUUID fills it and recordCrash only reads it.
struct InstanceUUIDCache {
    std::mutex lock;
    std::string value;
};

InstanceUUIDCache& instanceUUIDCache() {
    // Allocated once and not destroyed at exit, so threads still running then can go on using it.
    static InstanceUUIDCache* const cache = new InstanceUUIDCache;
    return *cache;
}

// The kernel's release as major.minor.patch ("6.1.0" for "6.1.0-18-amd64").
std::string osVersion() {
    utsname name{};
    if (::uname(&name) != 0) {
        return "0.0.0";
    }
    // Parts that are absent stay "0": "6.1" gives "6.1.0", and "5.15-rc1" stops at the hyphen and
    // gives "5.15.0".
    std::string parts[3] = {"0", "0", "0"};
    const std::string_view release = name.release;
    std::size_t at = 0;
    for (int i = 0; i < 3 && at < release.size(); ++i) {
        const std::size_t start = at;
        while (at < release.size() && release[at] >= '0' && release[at] <= '9') {
            ++at;
        }
        if (at == start) {
            break;
        }
        parts[i] = std::string(release.substr(start, at - start));
        if (at >= release.size() || release[at] != '.') {
            break;
        }
        ++at;
    }
    return parts[0] + "." + parts[1] + "." + parts[2];
}

constexpr const char* buildArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#else
    return "unknown";
#endif
}

std::string sanitized(const std::string& text) {
    return text.empty() ? text : PrivacySanitizer::sanitizeCrashAndLogs(text, false);
}

// The regular files of the reports folder whose name ends in exactly ".json", in listing order.
std::vector<fs::path> reportFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code forms do not throw for a missing or unreadable folder; the loop ends and the
    // files found so far are returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".json") {
            files.push_back(it->path());
        }
    }
    return files;
}

std::optional<fs::file_time_type> modificationTime(const fs::path& file) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is judged by its own time and not by its
    // target's.
    if (::lstat(file.c_str(), &st) != 0) {
        return std::nullopt;
    }
    const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    // The file clock may count from another epoch than the system clock, so the time is converted
    // rather than its count reused.
    return fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since)));
}

} // namespace

CrashReporter& CrashReporter::shared() {
    static CrashReporter* const reporter = new CrashReporter;
    return *reporter;
}

// The capture values are prepared first because reloadConfiguration may arm the raw report path.
// This runs inside the initialization of the static in shared(), so nothing called from here may
// call shared() again.
CrashReporter::CrashReporter() {
    prepareCapture();
    reloadConfiguration();
}

// Reads the defaults on every call and caches nothing, so a running upload batch notices a change
// at its next check.
bool CrashReporter::isReportingEnabled() const {
    const OrvantaConfig config = Orvanta::config();
    const std::string key = config.crashReportingDefaultsKey();
    const auto store = defaults();
    // Tells "not chosen yet" from a stored false; only the first falls back to the configuration.
    if (!store->hasValue(key)) {
        return config.defaultCrashReportingEnabled;
    }
    return store->boolValue(key);
}

// The order matters when switching off. The stored value changes first, so new recordings stop;
// the raw path is disarmed before the purge, so a later signal does not leave a new raw report
// behind. Switching on only arms the path and starts no upload.
void CrashReporter::setReportingEnabled(bool enabled) {
    defaults()->set(Orvanta::config().crashReportingDefaultsKey(), enabled);
    armRawSignalPath(enabled);
    if (!enabled) {
        cancelActiveUpload();
        purgeLocalReports();
    }
}

void CrashReporter::cancelActiveUpload() {
    std::shared_ptr<std::atomic<bool>> active;
    {
        std::lock_guard guard(lock_);
        // Moving the flag out empties the member, so a second call finds nothing to cancel. The
        // local pointer keeps the flag alive even if the batch ends meanwhile.
        active = std::move(activeUpload_);
    }
    if (active) {
        active->store(true);
    }
}

fs::path CrashReporter::reportsDirectoryURL() const {
    return Orvanta::supportDirectoryURL() / "crash_reports";
}

void CrashReporter::purgeLocalReports() {
    // The raw report does not end in ".json", so the listing below misses it and it needs its own
    // unlink. A file that is already gone does no harm, as the results are ignored.
    const fs::path folder = reportsDirectoryURL();
    ::unlink((folder / rawReportFileName).c_str());
    for (const fs::path& file : reportFiles(folder)) {
        ::unlink(file.c_str());
    }
}

void CrashReporter::reloadConfiguration() {
    std::optional<std::string> dsn = Orvanta::config().sentryDSN;
    if (!dsn || dsn->empty()) {
        dsn = AppBundle::main().infoString("SentryDSN");
        if (dsn && dsn->empty()) {
            dsn.reset();
        }
    }
    {
        // Held only for the assignment; reading the configuration and arming the path happen
        // outside the lock.
        std::lock_guard guard(lock_);
        sentryDSN_ = std::move(dsn);
    }
    armRawSignalPath(isReportingEnabled());
}

std::optional<std::string> CrashReporter::currentDSN() const {
    std::lock_guard guard(lock_);
    return sentryDSN_;
}

// Replaces the DSN alone and leaves the switch and the raw path as they are. The next
// reloadConfiguration overwrites it.
void CrashReporter::configureForTesting(std::optional<std::string> dsn) {
    std::lock_guard guard(lock_);
    sentryDSN_ = std::move(dsn);
}

void CrashReporter::recordCrash(std::string exceptionName, std::string reason,
                                std::vector<std::string> callStack, std::map<std::string, std::string> tags,
                                std::optional<std::string> binaryUUID,
                                std::optional<std::string> imageLoadAddress,
                                std::optional<std::uint64_t> imageSize,
                                std::optional<std::string> executablePath) {
    if (!isReportingEnabled()) {
        return;
    }
    const fs::path folder = reportsDirectoryURL();
    platform::ensurePrivateDirectory(folder);
    // Runs before the write and leaves at most nine reports, so the new one brings the store to
    // ten at most.
    enforceQuota();

    const AppBundle& bundle = AppBundle::main();
    const MainImageInfo image = mainImageValues();
    CrashReport report;
    report.id = newUUIDText();
    report.timestamp =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
        kReferenceDateOffsetSeconds;
    report.bundleIdentifier = Orvanta::config().bundleIdentifier;
    report.appVersion = bundle.infoString("CFBundleShortVersionString").value_or("1.0.0");
    report.buildNumber = bundle.infoString("CFBundleVersion").value_or("1");
    report.osVersion = osVersion();
    report.architecture = buildArchitecture();
    {
        // Uses the identifier only if it is already cached, which avoids reading or writing the
        // user defaults for it here. runUploadBatch fills in a missing one.
        std::lock_guard guard(instanceUUIDCache().lock);
        if (!instanceUUIDCache().value.empty()) {
            report.instanceUUID = instanceUUIDCache().value;
        }
    }
    report.binaryUUID = binaryUUID ? binaryUUID : image.imageUUID;
    report.imageLoadAddress = imageLoadAddress;
    // The caller's address wins, since a crash from an earlier run had its own mapping. A zero
    // address counts as unknown and is left out.
    if (!report.imageLoadAddress && image.loadAddress && *image.loadAddress != 0) {
        report.imageLoadAddress = hexAddressText(*image.loadAddress);
    }
    report.imageSize = imageSize;
    if (!report.imageSize && image.textSize != 0) {
        report.imageSize = image.textSize;
    }
    report.executablePath = executablePath ? executablePath : image.imagePath;

    report.exceptionName = sanitized(exceptionName);
    report.reason = sanitized(reason);
    for (std::string& line : callStack) {
        line = sanitized(line);
    }
    report.callStack = std::move(callStack);
    // Only the values change here; keys are sanitized in sanitizeForUpload, just before sending.
    for (auto& [key, value] : tags) {
        value = sanitized(value);
    }
    report.tags = std::move(tags);
    if (report.executablePath) {
        report.executablePath = sanitized(*report.executablePath);
    }

    const std::string bytes = report.encoded();
    // The atomic write matters because enforceQuota deletes files it cannot decode, and a
    // half-written report would be one of them.
    if (!bytes.empty()) {
        platform::writeFileAtomically(folder / ("crash_" + report.id + ".json"), bytes);
    }
}

// Works in two passes: unusable and stale files go first, then the oldest of the rest. With 12
// good reports, 12 - 9 = 3 are removed.
std::size_t CrashReporter::enforceQuota() {
    const fs::path folder = reportsDirectoryURL();
    const auto now = fs::file_time_type::clock::now();
    std::size_t removed = 0;
    std::vector<std::pair<fs::file_time_type, fs::path>> kept;
    for (const fs::path& file : reportFiles(folder)) {
        const auto bytes = platform::readFileBytes(file, kMaxReportBytes);
        if (!bytes || !CrashReport::decode(*bytes)) {
            ::unlink(file.c_str());
            ++removed;
            continue;
        }
        const auto modified = modificationTime(file);
        // A modification time in the future gives a negative age, so such a file is not stale.
        if (modified && now - *modified > maxReportAge) {
            ::unlink(file.c_str());
            ++removed;
            continue;
        }
        // A file whose time cannot be read sorts as the oldest and is the first to go when there
        // is a surplus.
        kept.emplace_back(modified.value_or(fs::file_time_type::min()), file);
    }
    // Also protects the unsigned subtraction below: with 8 reports, 8 - 9 would wrap to a huge
    // count.
    if (kept.size() < maxStoredReports) {
        return removed;
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t surplus = kept.size() - (maxStoredReports - 1);
    for (std::size_t i = 0; i < surplus; ++i) {
        ::unlink(kept[i].second.c_str());
        ++removed;
    }
    return removed;
}

// Looks in the cache, then in the user defaults, and makes a new identifier only if both are
// empty. The cache lock is not held while the defaults are used.
std::string CrashReporter::resolveOrCreateInstanceUUID() {
    InstanceUUIDCache& cache = instanceUUIDCache();
    {
        std::lock_guard guard(cache.lock);
        if (!cache.value.empty()) {
            return cache.value;
        }
    }
    const std::string key = Orvanta::config().instanceUUIDDefaultsKey();
    std::string value;
    if (const auto stored = defaults()->stringValue(key)) {
        // Trimming makes a stored value of blanks count as missing, so it is replaced by a new
        // identifier.
        value = std::string(platform::trimmedWhitespace(*stored));
    }
    if (value.empty()) {
        value = newUUIDText();
        defaults()->set(key, value);
    }
    std::lock_guard guard(cache.lock);
    // Another thread may have filled the cache since the first look. Its value stays and is
    // returned, so callers in this process agree on one identifier.
    if (cache.value.empty()) {
        cache.value = value;
    }
    return cache.value;
}
