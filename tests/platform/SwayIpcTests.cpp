#include "platform/SwayIpc.h"

#include "tests/platform/FakeSwaySocket.h"
#include "tests/support/FileTestSupport.h"
#include "tests/support/SessionUser.h"
#include "tests/support/SwaySession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

namespace fs = std::filesystem;
using platform::SwayIpc;
using test_support::FakeSwaySocket;

// A socket that answers wrongly or not at all: every request ends in an error that says why, within
// its deadline, never in a hang or a crash; a right answer is taken as it came.
TEST(SwayIpc, ASocketThatAnswersWronglyOrNotAtAllIsAnError) {
    using Message = FakeSwaySocket::Message;
    struct Case {
        const char* name;
        FakeSwaySocket::Serve serve; // none: connections are never taken
        std::optional<std::string> payload;
        std::string failure; // what the error says
    };
    const auto answering = [](std::function<std::string(const Message&)> reply) {
        return [reply](int connection) {
            if (const std::optional<Message> message = FakeSwaySocket::read(connection)) {
                FakeSwaySocket::write(connection, reply(*message));
            }
        };
    };
    std::optional<Message> seen;
    // Each case's socket; a connection closes once its case has served it.
    std::optional<FakeSwaySocket> peer;
    const std::vector<Case> cases = {
        {"takes no connection", nullptr, std::nullopt, "did not answer in time"},
        {"reads and never answers",
         [&peer](int connection) {
             FakeSwaySocket::read(connection);
             peer->awaitClose(connection);
         },
         std::nullopt, "did not answer in time"},
        {"not i3-ipc",
         answering([](const Message& m) { return FakeSwaySocket::answer(m.type, "[]", {}, "i3-ipX"); }),
         std::nullopt, "not sway's IPC socket"},
        {"another type", answering([](const Message&) { return FakeSwaySocket::answer(4, "{}"); }),
         std::nullopt, "answered another message"},
        {"too long",
         answering([](const Message& m) { return FakeSwaySocket::answer(m.type, "[]", 0xfffffff0u); }),
         std::nullopt, "too long"},
        {"half an answer",
         answering([](const Message& m) { return FakeSwaySocket::answer(m.type, "[{\"na", 40); }),
         std::nullopt, "closed the connection"},
        {"header cut short", answering([](const Message&) { return std::string("i3-ipc\x02"); }),
         std::nullopt, "closed the connection"},
        {"right", answering([&seen](const Message& m) {
             seen = m;
             return FakeSwaySocket::answer(m.type, R"([{"success": true}])");
         }),
         R"([{"success": true}])", ""},
    };
    const fs::path path = test_support::scratch("sway-ipc.sock");
    for (const Case& c : cases) {
        peer.emplace(path, c.serve);
        const SwayIpc::Answer answer =
            SwayIpc(path.string())
                .request(SwayIpc::Message::runCommand, "output * bg /a\\ b.png fill",
                         std::chrono::milliseconds(500));
        EXPECT_EQ(answer.payload, c.payload) << c.name;
        if (c.failure.empty()) {
            EXPECT_EQ(answer.failure, "") << c.name;
        } else {
            EXPECT_NE(answer.failure.find(c.failure), std::string::npos) << c.name << ": " << answer.failure;
        }
    }
    peer.reset();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->magic, "i3-ipc");
    EXPECT_EQ(seen->type, 0u);
    EXPECT_EQ(seen->payload, "output * bg /a\\ b.png fill");

    // No socket there, and none named at all.
    const SwayIpc::Answer none =
        SwayIpc((path.parent_path() / "none.sock").string())
            .request(SwayIpc::Message::getOutputs, "", std::chrono::milliseconds(500));
    EXPECT_FALSE(none.payload);
    EXPECT_NE(none.failure.find("connecting to"), std::string::npos) << none.failure;
    ::unsetenv("SWAYSOCK");
    EXPECT_NE(SwayIpc()
                  .request(SwayIpc::Message::getOutputs, "", std::chrono::milliseconds(500))
                  .failure.find("SWAYSOCK"),
              std::string::npos);
}

// A real headless sway answers each kind of message the product sends.
TEST(SwayIpc, ARunningSwayAnswersItsMessages) {
    test_support::SessionUser user;
    test_support::SwaySession sway(user);
    if (!test_support::SwaySession::installed()) {
        GTEST_SKIP() << sway.failure();
    }
    ASSERT_TRUE(sway.running()) << sway.log();
    const SwayIpc ipc(sway.ipcSocket());
    const auto ask = [&](SwayIpc::Message type, const std::string& payload) {
        const SwayIpc::Answer answer = ipc.request(type, payload, std::chrono::seconds(60));
        EXPECT_TRUE(answer.payload) << answer.failure;
        return nlohmann::json::parse(answer.payload.value_or(""), nullptr, false);
    };
    const nlohmann::json outputs = ask(SwayIpc::Message::getOutputs, "");
    ASSERT_TRUE(outputs.is_array());
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(outputs[0].value("name", ""), "HEADLESS-1");
    EXPECT_TRUE(ask(SwayIpc::Message::getVersion, "").contains("human_readable"));
    EXPECT_TRUE(ask(SwayIpc::Message::getBarConfig, "").is_array());
    EXPECT_TRUE(ask(SwayIpc::Message::getTree, "").contains("nodes"));
    const nlohmann::json results = ask(SwayIpc::Message::runCommand, "nop; nop");
    ASSERT_TRUE(results.is_array());
    EXPECT_EQ(results.size(), 2u);
}
