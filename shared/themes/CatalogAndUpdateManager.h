#pragma once

#include "shared/kit/AppBundle.h"
#include "shared/localization/AppLanguage.h"
#include "shared/records/RemoteCatalogEntry.h"
#include "shared/themes/AppUpdateManifest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the remote documents come from and which build is running.
struct CatalogAndUpdateSettings {
    // The maker's web host, an https address ("CatalogBaseURL" of Info.json).
    std::string baseURL;
    // When set, the only certificate authorities trusted.
    std::optional<std::filesystem::path> certificateAuthorityFile;
    std::string shortVersion = "1.0.0";
    std::int64_t buildNumber = 100;
    // The language of the status texts, asked at every use; unset means AppLocalization::shared().
    std::function<AppLanguage()> activeLanguage;

    // From the bundle's Info.json. In test mode the environment variables NIMBREL_TEST_CATALOG_BASE_URL
    // and NIMBREL_TEST_CA_FILE, when set, replace the address and name the only trusted authority.
    static CatalogAndUpdateSettings fromBundle(const AppBundle& bundle);
};

// "CFBundleShortVersionString" when it is text, else "1.0.0".
std::string appShortVersion(const AppBundle& bundle = AppBundle::main());
// "CFBundleVersion" ("100" when it is missing or not text) read as an optional sign and decimal digits;
// 100 when that text is empty or not such a number.
std::int64_t appBuildNumber(const AppBundle& bundle = AppBundle::main());

// What the last update check found.
enum class UpdateCheckOutcome {
    notChecked = 0,
    updateAvailable, // the manifest announces a newer build
    upToDate,        // the manifest read and announces no newer build
    failed,          // no manifest was fetched, or it did not read
};

// The catalogue of upcoming themes and the update manifest, fetched from the maker's web host. Fetching
// is quiet: a failed request, a bad status or a document that does not read changes the catalogue
// nowhere, and the status text then names the running version. Only a manifest that announces a newer
// build offers an update: any other check, a refused document included, clears what an earlier one found,
// and a check that could not be made says so ("Current version (v…)") rather than "Up to date". Nothing is
// stored on disk.
//
// Every member may be called from any thread; the fields are read and written under one lock.
class CatalogAndUpdateManager {
public:
    static constexpr std::string_view catalogPath = "/catalog/v1/catalog.json";
    static constexpr std::string_view updatePath = "/updates/v1/linux.json";

    // Made at first use from the main bundle and kept for the life of the process.
    static CatalogAndUpdateManager& shared();

    explicit CatalogAndUpdateManager(CatalogAndUpdateSettings settings);
    // Waits for refreshes still under way (each ends within the request time limit).
    ~CatalogAndUpdateManager();
    CatalogAndUpdateManager(const CatalogAndUpdateManager&) = delete;
    CatalogAndUpdateManager& operator=(const CatalogAndUpdateManager&) = delete;

    const std::string& catalogEndpoint() const { return catalogEndpoint_; }
    const std::string& updateEndpoint() const { return updateEndpoint_; }

    // The last catalogue that read and had entries; empty until then.
    std::vector<RemoteCatalogEntry> upcomingCatalogEntries() const;
    // The newer build the last check's manifest announced; none when the last check found none.
    std::optional<AppUpdateManifest> availableUpdate() const;
    UpdateCheckOutcome lastCheckOutcome() const;
    // Why the last check failed, in a few words for the log; empty unless it failed.
    std::string lastCheckFailure() const;
    // One localized line: "Up to date (v…)" or "Update available: v…".
    std::string lastCheckedStatus() const;
    const std::string& appShortVersion() const { return settings_.shortVersion; }

    // Fetches both documents at the same time on a background thread and stores the results;
    // `completion`, when set, is then called on that thread. Returns at once; never fails.
    void refresh(std::function<void()> completion = {});
    // The same work on the caller's thread; returns once the results are stored.
    void refreshNow();
    // Rebuilds the status text from the recorded update in the active language.
    void refreshStatusText();

private:
    std::string upToDateText() const;
    std::string statusText(UpdateCheckOutcome outcome, std::string_view version) const;
    AppLanguage language() const;

    CatalogAndUpdateSettings settings_;
    std::string catalogEndpoint_;
    std::string updateEndpoint_;

    mutable std::mutex lock_;
    std::vector<RemoteCatalogEntry> upcomingCatalogEntries_;
    std::optional<AppUpdateManifest> availableUpdate_;
    UpdateCheckOutcome lastCheckOutcome_ = UpdateCheckOutcome::notChecked;
    std::string lastCheckFailure_;
    std::string lastCheckedStatus_;
    std::vector<std::future<void>> refreshes_;
};
