#include "platform/URLSession.h"
#include "tests/support/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

using Response = HttpsTestServer::Response;

std::filesystem::path testFolder() {
    auto folder = std::filesystem::path(std::getenv("TMPDIR")) /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder);
    return folder;
}

platform::URLRequest requestTo(const HttpsTestServer& server, const std::string& path) {
    platform::URLRequest request;
    request.url = server.baseURL() + path;
    request.certificateAuthorityFile = server.certificateAuthorityFile();
    return request;
}

} // namespace

TEST(URLSession, FetchesOverVerifiedTLSAndRefusesWhatBreaksTheRules) {
    const auto folder = testFolder();
    std::filesystem::create_directories(folder / "plain");
    HttpsTestServer plain(
        folder / "plain",
        [](const HttpsTestServer::Request&) {
            return Response{200, {}, "plain"};
        },
        HttpsTestServer::Transport::plain);
    const std::string big(1024 * 1024 + 1, 'x');
    HttpsTestServer server(folder, [&](const HttpsTestServer::Request& r) {
        if (r.path == "/ok") {
            return Response{200, {}, "[1,2]"};
        }
        if (r.path == "/limit") {
            return Response{200, {}, std::string(1024 * 1024, 'y')};
        }
        if (r.path == "/big") {
            return Response{200, {}, big};
        }
        if (r.path == "/big-unannounced") {
            return Response{200, {}, big, false};
        }
        if (r.path == "/to-http") {
            return Response{302, {{"Location", plain.baseURL() + "/ok"}}, ""};
        }
        if (r.path == "/to-https") {
            return Response{301, {{"Location", "/ok"}}, ""};
        }
        if (r.path == "/loop") {
            return Response{302, {{"Location", "/loop"}}, ""};
        }
        return Response{404, {}, "missing"};
    });

    struct Case {
        std::string path;
        long status;
        std::string body;
        std::optional<platform::URLFailure> failure;
    } cases[] = {
        {"/ok", 200, "[1,2]", std::nullopt},
        {"/limit", 200, std::string(1024 * 1024, 'y'), std::nullopt},
        {"/nothing", 404, "missing", std::nullopt},
        {"/to-https", 200, "[1,2]", std::nullopt},
        {"/big", 0, "", platform::URLFailure::bodyTooLarge},
        {"/big-unannounced", 0, "", platform::URLFailure::bodyTooLarge},
        {"/to-http", 0, "", platform::URLFailure::notHTTPS},
        {"/loop", 0, "", platform::URLFailure::tooManyRedirects},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const platform::URLResult result = platform::fetch(requestTo(server, c.path));
        EXPECT_EQ(result.statusCode, c.status);
        EXPECT_EQ(result.body, c.body);
        EXPECT_EQ(result.failure, c.failure);
    }
    EXPECT_TRUE(plain.requestedPaths().empty()); // the redirect to http was never followed

    // http addresses are refused before any traffic; a certificate nobody vouches for is refused too.
    platform::URLRequest insecure;
    insecure.url = plain.baseURL() + "/ok";
    EXPECT_EQ(platform::fetch(insecure).failure, platform::URLFailure::notHTTPS);
    EXPECT_TRUE(plain.requestedPaths().empty());
    platform::URLRequest untrusted = requestTo(server, "/ok");
    untrusted.certificateAuthorityFile = folder / "plain" / "test-authority.pem";
    EXPECT_EQ(platform::fetch(untrusted).failure, platform::URLFailure::network);
}

TEST(URLSession, UnreachableAndStalledHostsFailQuietly) {
    const auto folder = testFolder();
    HttpsTestServer stalled(folder, [](const HttpsTestServer::Request&) {
        Response r;
        r.stall = true;
        return r;
    });
    platform::URLRequest refused;
    refused.url = "https://127.0.0.1:" + std::to_string(HttpsTestServer::closedPort()) + "/catalog";
    platform::URLRequest silent = requestTo(stalled, "/catalog");

    const auto results = platform::fetchAll({refused, silent});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].failure, platform::URLFailure::network);
    EXPECT_EQ(results[1].failure, platform::URLFailure::timedOut);
    EXPECT_FALSE(results[1].isSuccess());
}
