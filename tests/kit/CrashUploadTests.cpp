#include "platform/UserDefaults.h"
#include "shared/kit/AppBundle.h"
#include "shared/kit/CrashReporter.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "tests/support/FileTestSupport.h"
#include "tests/support/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <future>
#include <regex>

namespace fs = std::filesystem;
using nlohmann::json;
using Response = HttpsTestServer::Response;

namespace {

class Upload : public ::testing::Test {
protected:
    void SetUp() override {
        Orvanta::configure(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
        platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());
        reporter().setReportingEnabled(true);
        folder = reporter().reportsDirectoryURL();
        ::setenv("NIMBREL_TEST_CA_FILE", server.certificateAuthorityFile().c_str(), 1);
        reporter().configureForTesting("https://abc123:secret@127.0.0.1:" + std::to_string(server.port()) +
                                       "/sub/42");
    }
    static CrashReporter& reporter() { return CrashReporter::shared(); }

    // Runs one upload and returns the number sent.
    int upload() {
        std::promise<int> sent;
        reporter().processPendingReports([&](int n) { sent.set_value(n); });
        auto result = sent.get_future();
        EXPECT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return result.get();
    }
    std::size_t storedCount() const {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            n += entry.path().extension() == ".json";
        }
        return n;
    }

    std::mutex lock;
    std::vector<HttpsTestServer::Request> requests;
    std::function<Response(const json&)> answer = [](const json&) { return Response{200, {}, "{}"}; };
    HttpsTestServer server{test_support::scratch("server").parent_path(),
                           [this](const HttpsTestServer::Request& r) {
                               std::lock_guard guard(lock);
                               requests.push_back(r);
                               return answer(json::parse(r.body, nullptr, false));
                           }};
    fs::path folder;
};

} // namespace

TEST_F(Upload, SendsAtMostFiveAndDeletesOnlyWhatTheServiceConfirmed) {
    for (int i = 0; i < 7; ++i) {
        reporter().recordCrash("E" + std::to_string(i), "r", {}, {});
    }
    // The second request is refused: the service asks to slow down.
    int answered = 0;
    answer = [&](const json&) { return Response{++answered == 2 ? 429 : 201, {}, "{}"}; };
    EXPECT_EQ(upload(), 4);
    EXPECT_EQ(requests.size(), 5u);
    EXPECT_EQ(storedCount(), 3u); // the refused one and the two that wait for the next launch
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/api/42/store/");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_EQ(r.header("X-Sentry-Auth"),
                  "Sentry sentry_version=7, sentry_client=nimbrel-native/1.0, sentry_key=abc123");
    }
    // The next launch sends the rest.
    answer = [](const json&) { return Response{200, {}, "{}"}; };
    EXPECT_EQ(upload(), 3);
    EXPECT_EQ(storedCount(), 0u);
}

TEST_F(Upload, TheEventCarriesTheReportsFields) {
    reporter().recordCrash("SIGSEGV (Segmentation Fault)", "Process terminated by signal 11",
                           {"#0 0x000000010A2C1234", "#1 0x00007ff80f8a1000", "no address"},
                           {{"arch", "mine"}, {"extra", "x"}}, "0123456789abcdef0123456789abcdef01234567",
                           "0x000000010a2b0000", 0x100000, "/usr/bin/Nimbrel");
    const auto stored = CrashReport::decode(test_support::slurp(fs::directory_iterator(folder)->path()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(upload(), 1);
    ASSERT_EQ(requests.size(), 1u);
    const json event = json::parse(requests[0].body);
    std::string eventId = stored->id;
    std::erase(eventId, '-');
    std::transform(eventId.begin(), eventId.end(), eventId.begin(), ::tolower);
    EXPECT_EQ(event["event_id"], eventId);
    EXPECT_TRUE(std::regex_match(event["timestamp"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["release"], "com.nimbrel.studio@" + stored->appVersion + "+" + stored->buildNumber);
    EXPECT_EQ(event["environment"], "production");
    const json& exception = event["exception"]["values"][0];
    EXPECT_EQ(exception["type"], "SIGSEGV (Segmentation Fault)");
    EXPECT_EQ(exception["value"], "Process terminated by signal 11");
    const json& frames = exception["stacktrace"]["frames"];
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0]["instruction_addr"], "0x000000010a2c1234");
    EXPECT_EQ(frames[0]["in_app"], true);
    EXPECT_EQ(frames[1]["in_app"], false);
    EXPECT_FALSE(frames[2].contains("instruction_addr"));
    EXPECT_EQ(frames[2]["in_app"], true);
    EXPECT_EQ(event["contexts"]["os"]["name"], "Linux");
    EXPECT_EQ(event["contexts"]["device"]["arch"], "x86_64");
    const json& image = event["debug_meta"]["images"][0];
    EXPECT_EQ(image["type"], "elf");
    EXPECT_EQ(image["code_id"], "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(image["debug_id"], "67452301-ab89-efcd-0123-456789abcdef");
    EXPECT_EQ(image["image_addr"], "0x000000010a2b0000");
    EXPECT_EQ(image["image_size"], 0x100000);
    EXPECT_EQ(image["code_file"], "/usr/bin/Nimbrel");
    // A report without an instance identifier is sent with this installation's, which stays the same.
    const std::string instance = CrashReporter::resolveOrCreateInstanceUUID();
    EXPECT_EQ(event["user"]["id"], instance);
    EXPECT_EQ(event["tags"], (json{{"arch", "x86_64"},
                                   {"bundle_id", "com.nimbrel.studio"},
                                   {"extra", "x"},
                                   {"instance_id", instance}}));
    EXPECT_EQ(platform::UserDefaults::standard()->stringValue("Nimbrel_TelemetryInstanceUUID"), instance);
}

TEST_F(Upload, AStoredReportIsSanitizedEvenWhenItHasAnInstanceId) {
    // As an older version stored it, or as it was changed on disk: already with an instance id.
    CrashReport report;
    report.id = "0A1B2C3D-0000-4000-8000-00000000000F";
    report.instanceUUID = "11111111-2222-4333-8444-555555555555";
    report.bundleIdentifier = "com.nimbrel.studio";
    report.appVersion = "1.0.0";
    report.buildNumber = "100";
    report.osVersion = "6.1.0";
    report.architecture = "x86_64";
    report.exceptionName = "Crash for alice@example.com";
    report.reason = "opened /home/alice/Music/secret.mp3";
    report.callStack = {"#0 0x000000010A2C1234 in /home/alice/bin/tool"};
    report.tags = {{"note", "mail bob@example.org"}};
    report.executablePath = "/home/alice/bin/Nimbrel";
    test_support::spit(folder / ("crash_" + report.id + ".json"), report.encoded());
    EXPECT_EQ(upload(), 1);
    ASSERT_EQ(requests.size(), 1u);
    const std::string& body = requests[0].body;
    for (const char* secret : {"alice@example.com", "bob@example.org", "/home/alice", "alice"}) {
        EXPECT_EQ(body.find(secret), std::string::npos) << secret << " in " << body;
    }
    const json event = json::parse(body);
    EXPECT_EQ(event["user"]["id"], "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(event["exception"]["values"][0]["stacktrace"]["frames"][0]["instruction_addr"],
              "0x000000010a2c1234");
}

// A build number the running program can't have written is sent as unknown, never as it stands.
TEST_F(Upload, AStoredReportsOddBuildNumberIsSentAsUnknown) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"100", "100"},
        {"999999999999999", "999999999999999"},
        {"1e308", "0"},
        {"-1", "0"},
        {"18446744073709551616", "0"},
        {"1000000000000000", "0"},
        {"", "0"},
        {"12 ", "0"},
    };
    for (const auto& [stored, sent] : cases) {
        SCOPED_TRACE(stored);
        CrashReport report;
        report.id = "0A1B2C3D-0000-4000-8000-000000000010";
        report.bundleIdentifier = "com.nimbrel.studio";
        report.appVersion = "1.0.0";
        report.buildNumber = stored;
        report.osVersion = "6.1.0";
        report.architecture = "x86_64";
        report.exceptionName = "SIGSEGV";
        report.reason = "SIGSEGV";
        requests.clear();
        test_support::spit(folder / ("crash_" + report.id + ".json"), report.encoded());
        ASSERT_EQ(upload(), 1);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(json::parse(requests[0].body)["release"], "com.nimbrel.studio@1.0.0+" + sent);
    }
}

TEST_F(Upload, ATimeoutOrAMissingServiceKeepsTheReports) {
    reporter().recordCrash("E", "r", {}, {});
    reporter().uploadWait = std::chrono::milliseconds(300);
    answer = [](const json&) {
        Response r;
        r.stall = true;
        return r;
    };
    EXPECT_EQ(upload(), 0);
    EXPECT_EQ(storedCount(), 1u);
    reporter().uploadWait = std::chrono::seconds(10);

    // No DSN, or one that does not parse: nothing goes out.
    for (const std::optional<std::string>& dsn :
         {std::optional<std::string>{}, std::optional<std::string>{"https://127.0.0.1/42"}}) {
        reporter().configureForTesting(dsn);
        requests.clear();
        EXPECT_EQ(upload(), 0);
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(storedCount(), 1u);
    }
}

TEST(CrashUploadDSN, ParsesTheStoreEndpoint) {
    using Config = CrashReporter::SentryDSNConfig;
    const std::pair<std::string, std::optional<Config>> cases[] = {
        {"https://K:pw@sentry.example.com:9000/sub/42",
         Config{"https://sentry.example.com:9000/api/42/store/", "K", "42"}},
        {"http://K@h.example/7/", Config{"https://h.example/api/7/store/", "K", "7"}},
        {"https://K@h.example/7?x=1", Config{"https://h.example/api/7/store/", "K", "7"}},
        {"https://h.example/42", std::nullopt},
        {"https://K@h.example", std::nullopt},
        {"https://K@h.example/", std::nullopt},
        {"https://K@/42", std::nullopt},
        {"not a url", std::nullopt},
        {"https://K\r\nX: y@h.example/42", std::nullopt},
        {"https://K@h.example:99999/42", std::nullopt},
    };
    for (const auto& [dsn, expected] : cases) {
        EXPECT_EQ(CrashReporter::parseSentryDSN(dsn), expected) << dsn;
    }
}

TEST(CrashUploadPayload, ParsesHexAddresses) {
    const std::pair<std::optional<std::string>, std::optional<std::uint64_t>> cases[] = {
        {" 0x10a2b0000\n", 0x10a2b0000},
        {"0XfF", 0xff},
        {"+1f", 0x1f},
        {"ffffffffffffffff", UINT64_MAX},
        {"10000000000000000", std::nullopt},
        {"0x", std::nullopt},
        {"0x1g", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseHexAddress(text), expected) << text.value_or("none");
    }
}

TEST_F(Upload, SwitchingOffCancelsTheUploadUnderWayAndEmptiesTheStore) {
    reporter().recordCrash("E1", "r", {}, {});
    reporter().recordCrash("E2", "r", {}, {});
    std::promise<void> reached;
    answer = [&](const json&) {
        reached.set_value();
        Response r;
        r.stall = true;
        return r;
    };
    std::promise<int> sent;
    reporter().processPendingReports([&](int n) { sent.set_value(n); });
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    reporter().setReportingEnabled(false);
    // The running request ends at once, not after its 10 s, and the second report is never sent.
    auto result = sent.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(storedCount(), 0u);
}
