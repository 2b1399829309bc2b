#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "shared/kit/AppBundle.h"
#include "shared/kit/FeedbackService.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "tests/support/FileTestSupport.h"
#include "tests/support/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <future>

using nlohmann::json;
using Error = FeedbackService::Error;

namespace {

FeedbackReport sample(std::optional<std::string_view> email = std::nullopt, std::string_view summary = "") {
    return FeedbackReport::make("bug", "Crash", "It broke, write me at ann@example.com", email, std::nullopt,
                                "1.0.0", "6.1.0", summary, 123.25);
}

class Feedback : public ::testing::Test {
protected:
    void SetUp() override {
        Orvanta::configure(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
        platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());
        ::setenv("NIMBREL_TEST_CA_FILE", server.certificateAuthorityFile().c_str(), 1);
    }
    void useWebhook(const std::string& url) {
        OrvantaConfig config = Orvanta::config();
        config.feedbackWebhookURL = url;
        Orvanta::configure(config);
    }
    std::optional<Error> send(const FeedbackReport& report) {
        std::promise<std::optional<Error>> done;
        FeedbackService::shared().sendFeedback(report,
                                               [&](std::optional<Error> e) { done.set_value(std::move(e)); });
        auto result = done.get_future();
        EXPECT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return result.get();
    }

    std::mutex lock;
    std::vector<HttpsTestServer::Request> requests;
    int status = 204;
    HttpsTestServer server{test_support::scratch("server").parent_path(),
                           [this](const HttpsTestServer::Request& r) {
                               std::lock_guard guard(lock);
                               requests.push_back(r);
                               return HttpsTestServer::Response{status, {}, ""};
                           }};
};

} // namespace

TEST_F(Feedback, WithoutAnHttpsEndpointNothingIsSent) {
    bool called = false;
    FeedbackService::shared().sendFeedback(sample(), [&](std::optional<Error> e) {
        called = true;
        ASSERT_TRUE(e);
        EXPECT_EQ(e->domain, "FeedbackService");
        EXPECT_EQ(e->code, -1);
        EXPECT_EQ(e->message, "Feedback endpoint is not configured.");
    });
    EXPECT_TRUE(called); // before the call returned
    useWebhook("http://127.0.0.1:" + std::to_string(server.port()) + "/hook");
    EXPECT_EQ(FeedbackService::shared().endpointURL(), std::nullopt);
    EXPECT_TRUE(requests.empty());
}

TEST_F(Feedback, PostsTheReportAndReportsTheServersAnswer) {
    useWebhook("HTTPS://127.0.0.1:" + std::to_string(server.port()) + "/hook");
    const std::string home = platform::homeDirectory().string();
    EXPECT_EQ(send(sample("  ann@example.com \n", "Opened " + home + "/Pictures/Family/beach.png")),
              std::nullopt);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/hook");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    const json body = json::parse(requests[0].body);
    EXPECT_EQ(body["description"], "It broke, write me at [EMAIL_REDACTED]");
    EXPECT_EQ(body["contactEmail"], "ann@example.com");
    EXPECT_EQ(body["diagnosticsSummary"], "Opened ~/<redacted>/<redacted>/<redacted>.png");
    EXPECT_EQ(body["timestamp"], 123.25);
    EXPECT_FALSE(body.contains("instanceUUID"));
    EXPECT_EQ(FeedbackReport::decode(requests[0].body),
              sample("ann@example.com", "Opened " + home + "/Pictures/Family/beach.png"));

    for (const int code : {404, 500}) {
        status = code;
        const auto error = send(sample());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, code);
        EXPECT_EQ(error->message, "Server returned status code " + std::to_string(code));
    }
    const json plain = json::parse(requests.back().body);
    EXPECT_FALSE(plain.contains("contactEmail"));
    EXPECT_EQ(plain["diagnosticsSummary"], "");
}

TEST_F(Feedback, TheTestEndpointIsReadOnlyInTestMode) {
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/debug";
    platform::UserDefaults::standard()->set("Nimbrel_FeedbackWebhookEndpoint", url);
    EXPECT_EQ(FeedbackService::shared().endpointURL(), url);
    ::unsetenv("ORVANTA_TEST_MODE");
    EXPECT_EQ(FeedbackService::shared().endpointURL(), std::nullopt);
    ::setenv("ORVANTA_TEST_MODE", "1", 1);

    // A server that can't be reached gives the transport's failure.
    platform::UserDefaults::standard()->set(
        "Nimbrel_FeedbackWebhookEndpoint",
        "https://127.0.0.1:" + std::to_string(HttpsTestServer::closedPort()) + "/x");
    const auto error = send(sample());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "URLSession");
}
