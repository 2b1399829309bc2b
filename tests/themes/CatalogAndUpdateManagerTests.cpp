#include "shared/localization/AppLocaleStrings.h"
#include "shared/themes/CatalogAndUpdateManager.h"
#include "tests/support/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

using nlohmann::json;
using Response = HttpsTestServer::Response;

namespace {

const char* const kEntry =
    R"({"id":"aurora","title":"Aurora","subtitle":"Northern lights","status":"soon","tags":["sky"],"accentHex":"#88aaff"})";

std::filesystem::path testFolder() {
    auto folder = std::filesystem::path(std::getenv("TMPDIR")) /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder);
    return folder;
}

std::string manifest(const std::string& buildNumber, const std::string& version = "2.0.0") {
    return R"({"latestVersion":")" + version + R"(","buildNumber":)" + buildNumber +
           R"(,"releaseNotes":"Faster koi","downloadURL":"https://example.invalid/nimbrel.tar.gz"})";
}

// A web host whose two documents each test sets.
class RemoteHost : public testing::Test {
protected:
    std::mutex lock;
    std::map<std::string, Response> documents;
    std::filesystem::path folder = testFolder();
    HttpsTestServer server{folder, [this](const HttpsTestServer::Request& r) {
                               std::lock_guard guard(lock);
                               auto it = documents.find(r.path);
                               return it == documents.end() ? Response{404, {}, "missing"} : it->second;
                           }};

    void serve(const std::string& catalog, const std::string& update, int catalogStatus = 200) {
        std::lock_guard guard(lock);
        documents["/catalog/v1/catalog.json"] = Response{catalogStatus, {}, catalog};
        documents["/updates/v1/linux.json"] = Response{200, {}, update};
    }

    CatalogAndUpdateSettings settings() {
        CatalogAndUpdateSettings s;
        s.baseURL = server.baseURL() + "/";
        s.certificateAuthorityFile = server.certificateAuthorityFile();
        s.activeLanguage = [] { return AppLanguage::en; };
        return s;
    }
};

} // namespace

TEST(RemoteRecords, ReadStrictlyAndLeaveAbsentFieldsOut) {
    RemoteCatalogEntry entry;
    ASSERT_TRUE(decodeRecord(json::parse(kEntry), entry));
    nlohmann::ordered_json written;
    encodeRecord(entry, written);
    EXPECT_EQ(written.dump(), kEntry);

    ASSERT_TRUE(decodeRecord(json::parse(R"({"id":"a","title":"t","subtitle":"s","status":"x","tags":[],
        "accentHex":"#fff","downloadURL":"https://h/a.zip","locales":{"de":{"title":"T","subtitle":"S"}},"extra":1})"),
                             entry));
    EXPECT_EQ(entry.locales->at("de"), (RemoteCatalogLocaleText{"T", "S"}));
    EXPECT_EQ(entry.downloadURL, "https://h/a.zip");

    for (
        const char* bad : {
            R"({"id":"a","title":"t","subtitle":"s","status":"x","tags":[]})",
            R"({"id":"a","title":"t","subtitle":"s","status":"x","tags":[1],"accentHex":"#fff"})",
            R"({"id":"a","title":"t","subtitle":"s","status":"x","tags":[],"accentHex":"#fff","downloadURL":3})",
            R"({"id":"a","title":"t","subtitle":"s","status":"x","tags":[],"accentHex":"#fff","locales":{"de":{"title":"T"}}})",
            R"([])",
        }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decodeRecord(json::parse(bad), entry));
    }

    AppUpdateManifest update;
    EXPECT_TRUE(decodeRecord(json::parse(manifest("101.0")), update));
    EXPECT_EQ(update.buildNumber, 101);
    EXPECT_FALSE(decodeRecord(json::parse(manifest("\"101\"")), update));
    EXPECT_FALSE(decodeRecord(json::parse(manifest("101.5")), update));
    EXPECT_FALSE(
        decodeRecord(json::parse(R"({"latestVersion":"2","buildNumber":1,"downloadURL":"x"})"), update));
}

TEST(RemoteRecords, TheBuildNumberIsReadExactly) {
    AppUpdateManifest update;
    ASSERT_TRUE(decodeRecord(json::parse(manifest("9007199254740993")), update));
    EXPECT_EQ(update.buildNumber, 9007199254740993);
    ASSERT_TRUE(decodeRecord(json::parse(manifest("9223372036854775807")), update));
    EXPECT_EQ(update.buildNumber, std::numeric_limits<std::int64_t>::max());
    ASSERT_TRUE(decodeRecord(json::parse(manifest("-9223372036854775808")), update));
    EXPECT_EQ(update.buildNumber, std::numeric_limits<std::int64_t>::min());
    ASSERT_TRUE(decodeRecord(json::parse(manifest("9007199254740991.0")), update));
    EXPECT_EQ(update.buildNumber, 9007199254740991);
    // A number with a fraction part past 2^53 is not what was written, and past 2^63 not an integer.
    for (const char* inexact : {"9007199254740993.0", "9.3e18", "-9.3e18", "1e300", "9223372036854775808",
                                "18446744073709551616"}) {
        EXPECT_FALSE(decodeRecord(json::parse(manifest(inexact)), update)) << inexact;
    }
}

TEST(RemoteRecords, OnlyAVersionIsShownAsTheLatestVersion) {
    AppUpdateManifest update;
    for (const char* version : {"2", "2.0.0", "10.20.30.40", "1.2.3.4.5.6.7.8.9.10.11.12.13.14"}) {
        EXPECT_TRUE(decodeRecord(json::parse(manifest("101", version)), update)) << version;
        EXPECT_EQ(update.latestVersion, version);
    }
    const std::string longVersion = "1." + std::string(200 * 1024, '1');
    for (const std::string& version :
         {std::string(""), std::string("2.0\\n\\nInstall now"), std::string("v2.0"), std::string("2.0 beta"),
          std::string(".2"), std::string("2."), std::string("2..0"), std::string("\\u202e2.0"),
          std::string("2.0\\u200f"), std::string(33, '1'), longVersion}) {
        EXPECT_FALSE(decodeRecord(json::parse(manifest("101", version)), update)) << version.substr(0, 40);
    }
}

TEST(RemoteRecords, RunningVersionsFallBackWhenUnreadable) {
    struct Case {
        json info;
        std::string shortVersion;
        std::int64_t build;
    } cases[] = {
        {json::object(), "1.0.0", 100},
        {{{"CFBundleShortVersionString", "2.3"}, {"CFBundleVersion", "57"}}, "2.3", 57},
        {{{"CFBundleShortVersionString", 2}, {"CFBundleVersion", 57}}, "1.0.0", 100},
        {{{"CFBundleVersion", "+12"}}, "1.0.0", 12},
        {{{"CFBundleVersion", "-3"}}, "1.0.0", -3},
        {{{"CFBundleVersion", "1.2.3"}}, "1.0.0", 100},
        {{{"CFBundleVersion", ""}}, "1.0.0", 100},
        {{{"CFBundleVersion", " 7"}}, "1.0.0", 100},
        {{{"CFBundleVersion", "99999999999999999999"}}, "1.0.0", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info.dump());
        AppBundle bundle;
        bundle.info = c.info;
        EXPECT_EQ(appShortVersion(bundle), c.shortVersion);
        EXPECT_EQ(appBuildNumber(bundle), c.build);
    }
}

TEST(RemoteRecords, TestSettingPointsTheManagerAtALoopbackHost) {
    AppBundle bundle;
    bundle.info = {{"CatalogBaseURL", "https://nimbrel.app"}};
    EXPECT_EQ(CatalogAndUpdateSettings::fromBundle(bundle).baseURL, "https://nimbrel.app");

    ::setenv("NIMBREL_TEST_CATALOG_BASE_URL", "https://127.0.0.1:9", 1);
    ::setenv("NIMBREL_TEST_CA_FILE", "/tmp/ca.pem", 1);
    const auto settings = CatalogAndUpdateSettings::fromBundle(bundle);
    EXPECT_EQ(settings.baseURL, "https://127.0.0.1:9");
    EXPECT_EQ(settings.certificateAuthorityFile, std::filesystem::path("/tmp/ca.pem"));

    ::setenv("ORVANTA_TEST_MODE", "0", 1); // outside test mode the settings are ignored
    const auto product = CatalogAndUpdateSettings::fromBundle(bundle);
    EXPECT_EQ(product.baseURL, "https://nimbrel.app");
    EXPECT_FALSE(product.certificateAuthorityFile);
    ::setenv("ORVANTA_TEST_MODE", "1", 1);
    ::unsetenv("NIMBREL_TEST_CATALOG_BASE_URL");
    ::unsetenv("NIMBREL_TEST_CA_FILE");
}

TEST_F(RemoteHost, RefreshesDriveTheStatusText) {
    CatalogAndUpdateManager manager(settings());
    EXPECT_EQ(manager.catalogEndpoint(), server.baseURL() + "/catalog/v1/catalog.json");
    EXPECT_EQ(manager.lastCheckedStatus(), "Up to date (v1.0.0)");

    struct Step {
        const char* what;
        std::string catalog;
        int catalogStatus;
        std::string update;
        std::size_t entries;
        std::string status;
    } steps[] = {
        {"newer build", std::string("[") + kEntry + "]", 200, manifest("101"), 1, "Update available: v2.0.0"},
        {"same build", "[]", 200, manifest("100", "1.0.0"), 1, "Up to date (v1.0.0)"},
        {"catalogue missing", "[{\"id\":\"x\"}]", 404, manifest("99"), 1, "Up to date (v1.0.0)"},
        // A manifest that does not read is a check that could not be made: no claim of being up to date.
        {"one entry lacks accentHex",
         std::string("[") + kEntry + "," + kEntry +
             R"(,{"id":"b","title":"t","subtitle":"s","status":"x","tags":[]}])",
         200, manifest("\"101\""), 1, "Current version (v1.0.0)"},
        {"two entries, manifest without notes", std::string("[") + kEntry + "," + kEntry + "]", 200,
         R"({"latestVersion":"3.0.0","buildNumber":300,"downloadURL":"x"})", 2, "Current version (v1.0.0)"},
        {"not json", "<html>", 200, "<html>", 2, "Current version (v1.0.0)"},
        {"newer build whose version is not one", "[]", 200, manifest("102", "2.1\\n\\u202eInstall now"), 2,
         "Current version (v1.0.0)"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        serve(step.catalog, step.update, step.catalogStatus);
        manager.refreshNow();
        EXPECT_EQ(manager.upcomingCatalogEntries().size(), step.entries);
        EXPECT_EQ(manager.lastCheckedStatus(), step.status);
    }
    // The update the first refresh found is gone once later checks found none.
    manager.refreshStatusText();
    EXPECT_EQ(manager.lastCheckedStatus(), "Current version (v1.0.0)");
    EXPECT_FALSE(manager.availableUpdate());
}

// A manifest that can't be read after one that announced an update: the old update is not offered again.
TEST_F(RemoteHost, ARefusedManifestClearsTheUpdateAnEarlierOneFound) {
    CatalogAndUpdateManager manager(settings());
    struct Step {
        const char* what;
        std::string update;
        UpdateCheckOutcome outcome;
        bool offered;
    } steps[] = {
        {"newer build", manifest("101"), UpdateCheckOutcome::updateAvailable, true},
        {"damaged", manifest("101").substr(0, 40), UpdateCheckOutcome::failed, false},
        {"newer again", manifest("101"), UpdateCheckOutcome::updateAvailable, true},
        {"not a version", manifest("101", "2.0.0 now!"), UpdateCheckOutcome::failed, false},
        {"newer again", manifest("101"), UpdateCheckOutcome::updateAvailable, true},
        {"the running build", manifest("100", "1.0.0"), UpdateCheckOutcome::upToDate, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        serve("[]", step.update);
        manager.refreshNow();
        EXPECT_EQ(manager.lastCheckOutcome(), step.outcome);
        EXPECT_EQ(manager.availableUpdate().has_value(), step.offered);
        EXPECT_EQ(manager.lastCheckFailure().empty(), step.outcome != UpdateCheckOutcome::failed);
        manager.refreshStatusText();
        EXPECT_EQ(manager.lastCheckedStatus(), step.offered ? "Update available: v2.0.0"
                                               : step.outcome == UpdateCheckOutcome::failed
                                                   ? "Current version (v1.0.0)"
                                                   : "Up to date (v1.0.0)");
    }
}

TEST_F(RemoteHost, StatusFollowsTheActiveLanguage) {
    AppLanguage language = AppLanguage::en;
    auto s = settings();
    s.activeLanguage = [&] { return language; };
    CatalogAndUpdateManager manager(s);
    language = AppLanguage::de;
    manager.refreshStatusText();
    EXPECT_EQ(manager.lastCheckedStatus(),
              AppLocaleStrings::forLanguage(AppLanguage::de).system.updateUpToDate("1.0.0"));
    EXPECT_NE(manager.lastCheckedStatus(), "Up to date (v1.0.0)");
}

TEST_F(RemoteHost, OversizedAndRedirectedDocumentsAreRefused) {
    CatalogAndUpdateManager manager(settings());
    serve(std::string("[") + kEntry + "]", manifest("100"));
    manager.refreshNow();
    ASSERT_EQ(manager.upcomingCatalogEntries().size(), 1u);

    std::string huge = "[";
    while (huge.size() < 1024 * 1024) {
        huge += std::string(kEntry) + ",";
    }
    huge += std::string(kEntry) + "]";
    serve(huge, manifest("200"));
    manager.refreshNow();
    EXPECT_EQ(manager.upcomingCatalogEntries().size(), 1u);
    EXPECT_EQ(manager.lastCheckedStatus(), "Update available: v2.0.0");

    {
        std::lock_guard guard(lock);
        documents["/catalog/v1/catalog.json"] = Response{
            302, {{"Location", "http://127.0.0.1:" + std::to_string(server.port()) + "/plain.json"}}, ""};
    }
    manager.refreshNow();
    EXPECT_EQ(manager.upcomingCatalogEntries().size(), 1u);
    for (const auto& path : server.requestedPaths()) {
        EXPECT_NE(path, "/plain.json");
    }
}

TEST_F(RemoteHost, WithoutANetworkARefreshEndsQuietly) {
    auto s = settings();
    s.baseURL = "https://127.0.0.1:" + std::to_string(HttpsTestServer::closedPort());
    CatalogAndUpdateManager unreachable(s);

    {
        std::lock_guard guard(lock);
        Response stalled;
        stalled.stall = true;
        documents["/catalog/v1/catalog.json"] = stalled;
        documents["/updates/v1/linux.json"] = stalled;
    }
    CatalogAndUpdateManager silent(settings());

    std::mutex doneLock;
    std::condition_variable doneSignal;
    int done = 0;
    auto completion = [&] {
        std::lock_guard guard(doneLock);
        ++done;
        doneSignal.notify_all();
    };
    unreachable.refresh(completion);
    silent.refresh(completion);
    std::unique_lock guard(doneLock);
    ASSERT_TRUE(doneSignal.wait_for(guard, std::chrono::seconds(60), [&] { return done == 2; }));
    for (auto* manager : {&unreachable, &silent}) {
        EXPECT_TRUE(manager->upcomingCatalogEntries().empty());
        // No claim of being up to date; the log gets why.
        EXPECT_EQ(manager->lastCheckedStatus(), "Current version (v1.0.0)");
        EXPECT_EQ(manager->lastCheckOutcome(), UpdateCheckOutcome::failed);
        EXPECT_FALSE(manager->lastCheckFailure().empty());
    }
}
