#include "shared/themes/CatalogAndUpdateManager.h"

#include "platform/URLSession.h"
#include "shared/kit/Orvanta.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

#include <charconv>
#include <cstdlib>

namespace {

std::optional<std::int64_t> parseBuildNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> testSetting(const char* name) {
    const char* value = std::getenv(name);
    if (!Orvanta::isRunningTests() || value == nullptr || value[0] == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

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
    lastCheckedStatus_ = upToDateText();
}

CatalogAndUpdateManager::~CatalogAndUpdateManager() {
    std::vector<std::future<void>> running;
    {
        std::lock_guard guard(lock_);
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

std::string CatalogAndUpdateManager::updateAvailableText(std::string_view version) const {
    return AppLocaleStrings::forLanguage(language()).system.updateAvailableFound(version);
}

void CatalogAndUpdateManager::refresh(std::function<void()> completion) {
    std::lock_guard guard(lock_);
    std::erase_if(refreshes_, [](const std::future<void>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    refreshes_.push_back(std::async(std::launch::async, [this, completion = std::move(completion)] {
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
    const std::vector<platform::URLResult> results =
        platform::fetchAll({request(catalogEndpoint_), request(updateEndpoint_)});

    std::optional<std::vector<RemoteCatalogEntry>> catalog;
    if (results[0].isSuccess()) {
        catalog = decodeCatalogDocument(results[0].body);
    }
    std::optional<AppUpdateManifest> manifest;
    if (results[1].isSuccess()) {
        manifest = decodeManifestDocument(results[1].body);
    }
    const bool isNewer = manifest && manifest->buildNumber > settings_.buildNumber;
    const std::string status = isNewer ? updateAvailableText(manifest->latestVersion) : upToDateText();

    std::lock_guard guard(lock_);
    if (catalog && !catalog->empty()) {
        upcomingCatalogEntries_ = std::move(*catalog);
    }
    if (isNewer) {
        availableUpdate_ = std::move(manifest);
    }
    lastCheckedStatus_ = status;
}

std::optional<AppUpdateManifest> CatalogAndUpdateManager::availableUpdate() const {
    std::lock_guard guard(lock_);
    return availableUpdate_;
}

void CatalogAndUpdateManager::refreshStatusText() {
    std::optional<std::string> version;
    {
        std::lock_guard guard(lock_);
        if (availableUpdate_) {
            version = availableUpdate_->latestVersion;
        }
    }
    const std::string status = version ? updateAvailableText(*version) : upToDateText();
    std::lock_guard guard(lock_);
    lastCheckedStatus_ = status;
}
