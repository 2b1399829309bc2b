// The cursor poll on an X server of the test's own: it reads where the pointer really is, and a server
// that answers nobody (grabbed by another client) never holds it up.
#include "platform/Desktop.h"

#include "tests/support/PrivateDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Another client of the server: moves the pointer and grabs the server.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) == 0) {
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        }
    }
    ~OtherClient() { xcb_disconnect(connection_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool connected() const { return root_ != XCB_NONE; }
    void warp(std::int16_t x, std::int16_t y) {
        xcb_warp_pointer(connection_, XCB_NONE, root_, 0, 0, 0, 0, x, y);
        sync();
    }
    void grab() {
        xcb_grab_server(connection_);
        sync();
    }
    void ungrab() {
        xcb_ungrab_server(connection_);
        sync();
    }

private:
    // Everything sent so far has been carried out.
    void sync() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
};

bool pollUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 30000) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(2000);
    }
    return true;
}

bool readsAt(const std::optional<platform::PointerState>& reading, double x, double y) {
    return reading && reading->position.x == x && reading->position.y == y;
}

TEST(PointerPoll, ReadsThePointerWhereAnotherClientPutItAndAtTheGivenScale) {
    OtherClient other;
    ASSERT_TRUE(other.connected());
    other.warp(300, 200);
    platform::PointerPoll poll;
    EXPECT_FALSE(poll.poll(1)) << "the first poll has only just asked";
    ASSERT_TRUE(pollUntil([&] { return readsAt(poll.poll(1), 300, 200); }));
    EXPECT_TRUE(readsAt(poll.poll(2), 150, 100));
    EXPECT_FALSE(poll.poll(2)->leftButton);

    other.warp(900, 640);
    ASSERT_TRUE(pollUntil([&] { return readsAt(poll.poll(1), 900, 640); }));

    // After a reset a reading from before it never comes back.
    poll.reset();
    EXPECT_FALSE(poll.poll(1));
    other.warp(10, 20);
    ASSERT_TRUE(pollUntil([&] { return readsAt(poll.poll(1), 10, 20); }));
}

TEST(PointerPoll, AServerThatAnswersNobodyLeavesThePollWithItsLastReading) {
    OtherClient other;
    ASSERT_TRUE(other.connected());
    other.warp(400, 300);
    platform::PointerPoll poll;
    ASSERT_TRUE(pollUntil([&] { return readsAt(poll.poll(1), 400, 300); }));

    // While the other client holds the server, a poll that waited on it would never come back: a
    // helper lets the server go when the polls have not ended long after, and the test fails.
    other.grab();
    other.warp(700, 500);
    std::mutex mutex;
    std::condition_variable polled;
    bool done = false;
    bool releasedByHelper = false;
    std::thread helper([&] {
        std::unique_lock lock(mutex);
        if (!polled.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
            releasedByHelper = true;
            other.ungrab();
        }
    });
    // The first poll may take an answer given before the grab; each after it finds its query out.
    bool allLast = true;
    for (int i = 0; i < 5; ++i) {
        allLast = allLast && readsAt(poll.poll(1), 400, 300);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    polled.notify_one();
    helper.join();
    ASSERT_FALSE(releasedByHelper) << "a poll waited on the grabbed server";
    EXPECT_TRUE(allLast) << "a poll during the grab gave other than the reading from before it";

    other.ungrab();
    ASSERT_TRUE(pollUntil([&] { return readsAt(poll.poll(1), 700, 500); }));
}

} // namespace

int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(argc, argv);
}
