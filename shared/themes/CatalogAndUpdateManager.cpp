/*
 * Fetches the theme catalogue and the update manifest together, compares build numbers and keeps
 * the results with a localized status line. refreshNow does the work on the caller's thread, and
 * refresh runs it in a background task whose future is kept so the destructor can wait for it.
 * Fetching, decoding and text building happen outside the lock, which is taken only to store or
 * copy results. The settings and endpoints do not change after construction, so they are read
 * without it.
 */
#include "shared/themes/CatalogAndUpdateManager.h"
#include "platform/WorkQueue.h"

#include "platform/URLSession.h"
#include "shared/kit/Orvanta.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

#include <charconv>
#include <cstdlib>

namespace {

// from_chars takes a minus sign but no plus, so a plus is stripped by hand. A minus right after it
// is refused, because "+-5" would otherwise read as -5.
std::optional<std::int64_t> parseBuildNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12a" stops at the letter and is refused, and a number too
    // large for 64 bits sets error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// An empty variable counts as unset, and outside test mode the environment has no effect.
std::optional<std::string> testSetting(const char* name) {
    const char* value = std::getenv(name);
    if (!Orvanta::isRunningTests() || value == nullptr || value[0] == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// The endpoint paths begin with a slash, so those at the end of the base must go: "base//" leads
// to "base/catalog/v1/catalog.json".
std::string withoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

} // namespace

std::string appShortVersion(const AppBundle& bundle) {
    return bundle.infoString("CFBundleShortVersionString").value_or("1.0.0");
}

std::int64_t appBuildNumber(const AppBundle& bundle) {
    // The inner default stands in for a missing value, the outer one for text that is not a
    // number.
    return parseBuildNumber(bundle.infoString("CFBundleVersion").value_or("100")).value_or(100);
}

CatalogAndUpdateSettings CatalogAndUpdateSettings::fromBundle(const AppBundle& bundle) {
    CatalogAndUpdateSettings settings;
    settings.baseURL = testSetting("NIMBREL_TEST_CATALOG_BASE_URL")
                           .value_or(bundle.infoString("CatalogBaseURL").value_or(std::string()));
    if (auto authority = testSetting("NIMBREL_TEST_CA_FILE")) {
        settings.certificateAuthorityFile = std::filesystem::path(*authority);
    }
    settings.shortVersion = appShortVersion(bundle);
    settings.buildNumber = appBuildNumber(bundle);
    return settings;
}

CatalogAndUpdateManager& CatalogAndUpdateManager::shared() {
    // Never destroyed: a refresh may still run while the process exits.
    static auto* manager =
        new CatalogAndUpdateManager(CatalogAndUpdateSettings::fromBundle(AppBundle::main()));
    return *manager;
}

CatalogAndUpdateManager::CatalogAndUpdateManager(CatalogAndUpdateSettings settings)
    : settings_(std::move(settings)) {
    const std::string base = withoutTrailingSlash(settings_.baseURL);
    catalogEndpoint_ = base + std::string(catalogPath);
    updateEndpoint_ = base + std::string(updatePath);
    // Gives the status line a text before any check has run, while the outcome is still
    // notChecked.
    lastCheckedStatus_ = upToDateText();
}

CatalogAndUpdateManager::~CatalogAndUpdateManager() {
    std::vector<std::future<void>> running;
    {
        std::lock_guard guard(lock_);
        // The futures are taken out under the lock but waited for without it. A running refresh
        // needs the lock to store its results, so waiting with it held would deadlock.
        running.swap(refreshes_);
    }
    for (auto& refresh : running) {
        refresh.wait();
    }
}

std::vector<RemoteCatalogEntry> CatalogAndUpdateManager::upcomingCatalogEntries() const {
    std::lock_guard guard(lock_);
    return upcomingCatalogEntries_;
}

std::string CatalogAndUpdateManager::lastCheckedStatus() const {
    std::lock_guard guard(lock_);
    return lastCheckedStatus_;
}

AppLanguage CatalogAndUpdateManager::language() const {
    return settings_.activeLanguage ? settings_.activeLanguage() : AppLocalization::shared().activeLanguage();
}

std::string CatalogAndUpdateManager::upToDateText() const {
    return AppLocaleStrings::forLanguage(language()).system.updateUpToDate(settings_.shortVersion);
}

// The version argument is used only for updateAvailable; the other texts name the running version,
// so callers may pass an empty one.
std::string CatalogAndUpdateManager::statusText(UpdateCheckOutcome outcome, std::string_view version) const {
    const auto& strings = AppLocaleStrings::forLanguage(language()).system;
    switch (outcome) {
    case UpdateCheckOutcome::updateAvailable:
        return strings.updateAvailableFound(version);
    case UpdateCheckOutcome::upToDate:
        return strings.updateVerifiedUpToDate(settings_.shortVersion);
    case UpdateCheckOutcome::failed:
        // No claim either way: the running version only.
        return strings.updateCurrentVersion(settings_.shortVersion);
    case UpdateCheckOutcome::notChecked:
        break;
    }
    return upToDateText();
}

namespace {

std::string describeFailure(const platform::URLResult& result) {
    // Reached only for a result that is not a success, so no failure value means the host did
    // answer, with a status that does not count as one.
    if (!result.failure) {
        return "the update host answered with status " + std::to_string(result.statusCode);
    }
    switch (*result.failure) {
    case platform::URLFailure::notHTTPS:
        return "the update address, or a redirect, is not https";
    case platform::URLFailure::network:
        return "the update host could not be reached (no connection, or a TLS failure)";
    case platform::URLFailure::timedOut:
        return "the update host did not answer in time";
    case platform::URLFailure::bodyTooLarge:
        return "the update manifest is too large";
    case platform::URLFailure::tooManyRedirects:
        return "the update host redirected too often";
    case platform::URLFailure::cancelled:
        return "the check was cancelled";
    }
    return "the update manifest could not be fetched";
}

} // namespace

void CatalogAndUpdateManager::refresh(std::function<void()> completion) {
    std::lock_guard guard(lock_);
    // Drops finished tasks so the list does not grow with each refresh. Only ready futures may go:
    // destroying one from std::async waits for its task, which would block here with the lock
    // held.
    std::erase_if(refreshes_, [](const std::future<void>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // The future has to be stored, as a discarded one would make this call wait for the whole
    // fetch. The completion runs without the lock and may use the getters, but it must not destroy
    // the manager, whose destructor waits for this very task.
    refreshes_.push_back(std::async(std::launch::async, [this, completion = std::move(completion)] {
        platform::nameCurrentThread("CatalogRefresh");
        refreshNow();
        if (completion) {
            completion();
        }
    }));
}

void CatalogAndUpdateManager::refreshNow() {
    auto request = [this](const std::string& url) {
        platform::URLRequest r;
        r.url = url;
        r.certificateAuthorityFile = settings_.certificateAuthorityFile;
        return r;
    };
    // The results are read by position below, 0 for the catalogue and 1 for the manifest, so the
    // order of the requests must not change.
    const std::vector<platform::URLResult> results =
        platform::fetchAll({request(catalogEndpoint_), request(updateEndpoint_)});

    std::optional<std::vector<RemoteCatalogEntry>> catalog;
    if (results[0].isSuccess()) {
        catalog = decodeCatalogDocument(results[0].body);
    }
    std::optional<AppUpdateManifest> manifest;
    std::string failure;
    if (results[1].isSuccess()) {
        manifest = decodeManifestDocument(results[1].body);
        if (!manifest) {
            failure = "the update manifest does not read as one";
        }
    } else {
        failure = describeFailure(results[1]);
    }
    // Build numbers decide, not the version text: with build 100 running, 101 is offered, while
    // 100 and 99 count as up to date.
    const bool isNewer = manifest && manifest->buildNumber > settings_.buildNumber;
    const UpdateCheckOutcome outcome = isNewer    ? UpdateCheckOutcome::updateAvailable
                                       : manifest ? UpdateCheckOutcome::upToDate
                                                  : UpdateCheckOutcome::failed;
    // Built before the manifest is moved from, and before the lock is taken, so the language
    // lookup runs without it.
    const std::string status = statusText(outcome, isNewer ? manifest->latestVersion : std::string());

    // Outcome and update are stored in one locked step, so refreshStatusText, which reads both
    // together, sees a matching pair.
    std::lock_guard guard(lock_);
    // A catalogue that failed or came back empty leaves the earlier entries in place.
    if (catalog && !catalog->empty()) {
        upcomingCatalogEntries_ = std::move(*catalog);
    }
    // What an earlier check found is never offered again on this one's word.
    availableUpdate_ = isNewer ? std::move(manifest) : std::nullopt;
    lastCheckOutcome_ = outcome;
    lastCheckFailure_ = std::move(failure);
    lastCheckedStatus_ = status;
}

UpdateCheckOutcome CatalogAndUpdateManager::lastCheckOutcome() const {
    std::lock_guard guard(lock_);
    return lastCheckOutcome_;
}

std::string CatalogAndUpdateManager::lastCheckFailure() const {
    std::lock_guard guard(lock_);
    return lastCheckFailure_;
}

std::optional<AppUpdateManifest> CatalogAndUpdateManager::availableUpdate() const {
    std::lock_guard guard(lock_);
    return availableUpdate_;
}

void CatalogAndUpdateManager::refreshStatusText() {
    std::string version;
    UpdateCheckOutcome outcome = UpdateCheckOutcome::notChecked;
    {
        // Copied out so that statusText runs unlocked. The mutex is not recursive, so an
        // activeLanguage callback that used a locking getter would deadlock otherwise.
        std::lock_guard guard(lock_);
        outcome = lastCheckOutcome_;
        if (availableUpdate_) {
            version = availableUpdate_->latestVersion;
        }
    }
    const std::string status = statusText(outcome, version);
    std::lock_guard guard(lock_);
    lastCheckedStatus_ = status;
}
