// The cursor poll, the window-at-point poll, the click monitor, the activity watch and the idle-time
// poll on an X server of the test's own: they read where the pointer really is, which window lies at a
// point, which application is active and how long the user has been idle, and a server that answers
// nobody (grabbed by another client) never holds them up.
#include "platform/Desktop.h"
#include "platform/Session.h"

#include "tests/support/PrivateDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

    // A window at a place of the root, or inside `parent`, mapped; `overrideRedirect` as a menu's.
    xcb_window_t window(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
                        xcb_window_t parent = XCB_NONE, bool overrideRedirect = false) {
        const xcb_window_t w = xcb_generate_id(connection_);
        const std::uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, w, parent == XCB_NONE ? root_ : parent, x, y,
                          width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, w);
        sync();
        return w;
    }
    // Sets an atom-list property (`name` to the atoms `values`), or WM_STATE as a window manager does.
    void setAtoms(xcb_window_t w, const char* name, const std::vector<const char*>& values) {
        std::vector<xcb_atom_t> atoms;
        for (const char* value : values) {
            atoms.push_back(atom(value));
        }
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, w, atom(name), XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(atoms.size()), atoms.data());
        sync();
    }
    void setCardinal(xcb_window_t w, const char* name, std::uint32_t value) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, w, atom(name), XCB_ATOM_CARDINAL, 32, 1,
                            &value);
        sync();
    }
    // WM_CLASS: the instance and the class, each ending in NUL.
    void setClass(xcb_window_t w, const std::string& instanceAndClass) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(instanceAndClass.size()), instanceAndClass.data());
        sync();
    }
    // The root's _NET_ACTIVE_WINDOW, as a window manager sets it when a window is activated.
    void activate(xcb_window_t w) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &w);
        sync();
    }
    void destroy(xcb_window_t w) {
        xcb_destroy_window(connection_, w);
        sync();
    }
    void setWmState(xcb_window_t w) {
        const std::uint32_t normal[] = {1, XCB_NONE};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, w, atom("WM_STATE"), atom("WM_STATE"), 32, 2,
                            normal);
        sync();
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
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

// Polls until an answer of a query started at the point has come.
std::optional<platform::WindowAtPointAnswer> answerAt(platform::WindowAtPointPoll& poll, double x, double y) {
    std::optional<platform::WindowAtPointAnswer> answer;
    pollUntil([&] {
        answer = poll.poll({x, y}, 1);
        return answer && answer->point.x == x && answer->point.y == y;
    });
    return answer;
}

// A helper that lets the grabbed server go if the test has not said it is done long after: a call that
// waited on the server would never come back otherwise.
class GrabWatch {
public:
    explicit GrabWatch(OtherClient& other)
        : helper_([this, &other] {
              std::unique_lock lock(mutex_);
              if (!done_condition_.wait_for(lock, std::chrono::seconds(60), [&] { return done_; })) {
                  releasedByHelper_ = true;
                  other.ungrab();
              }
          }) {}
    // Whether the helper had to let the server go.
    bool finish() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_condition_.notify_one();
        helper_.join();
        return releasedByHelper_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_condition_;
    bool done_ = false;
    bool releasedByHelper_ = false;
    std::thread helper_;
};

TEST(WindowAtPointPoll, FindsTheWindowItsClientAndLayerAsTheQueriesThatWaitDo) {
    OtherClient other;
    ASSERT_TRUE(other.connected());
    // A plain window; a dock; a frame of a window manager around a client that floats above; a menu.
    const xcb_window_t plain = other.window(0, 0, 200, 200);
    const xcb_window_t dock = other.window(300, 0, 200, 100);
    other.setAtoms(dock, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    const xcb_window_t frame = other.window(0, 300, 300, 300);
    const xcb_window_t inner = other.window(5, 20, 290, 275, frame);
    const xcb_window_t client = other.window(0, 0, 290, 275, inner);
    other.setWmState(client);
    other.setAtoms(client, "_NET_WM_STATE", {"_NET_WM_STATE_ABOVE"});
    const xcb_window_t menu = other.window(600, 300, 100, 200, XCB_NONE, true);

    struct Case {
        double x, y;
        xcb_window_t window, client;
        std::optional<std::int64_t> layer;
    };
    const std::vector<Case> cases = {
        {50, 50, plain, plain, platform::normalLayer},      {400, 50, dock, dock, platform::dockLayer},
        {100, 400, frame, client, platform::floatingLayer}, {650, 350, menu, menu, platform::popupLayer},
        {900, 700, XCB_NONE, XCB_NONE, std::nullopt}, // the root shows there
    };
    platform::WindowAtPointPoll poll;
    // The first poll has only just asked: no answer yet, or (the replies read in by Qt's event thread
    // at once) already the one of its own point.
    const std::optional<platform::WindowAtPointAnswer> first = poll.poll({50, 50}, 1);
    EXPECT_TRUE(!first || (first->point.x == 50 && first->point.y == 50 && first->hit.window == plain));
    // The queries that wait for their answers read every point at once, on a connection of their own.
    std::vector<platform::DesktopPoint> points;
    for (const Case& c : cases) {
        points.push_back({c.x, c.y});
    }
    const std::optional<std::vector<platform::WindowAtPointAnswer>> waited =
        platform::windowsAtPoints(points, 1);
    ASSERT_TRUE(waited);
    ASSERT_EQ(waited->size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const std::optional<platform::WindowAtPointAnswer> answer = answerAt(poll, c.x, c.y);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->hit.window, c.window);
        EXPECT_EQ(answer->hit.client, c.client);
        EXPECT_EQ(answer->layer, c.layer);
        const platform::WindowAtPointAnswer& other = (*waited)[i];
        EXPECT_EQ(other.point.x, c.x);
        EXPECT_EQ(other.hit.window, c.window);
        EXPECT_EQ(other.hit.client, c.client);
        EXPECT_EQ(other.layer, c.layer);
    }
    // At twice the scale the window at (25, 25) is that of (50, 50).
    std::optional<platform::WindowAtPointAnswer> scaled;
    ASSERT_TRUE(pollUntil([&] {
        scaled = poll.poll({25, 25}, 2);
        return scaled && scaled->point.x == 25;
    }));
    EXPECT_EQ(scaled->hit.window, plain);
}

TEST(WindowAtPointPoll, AServerThatAnswersNobodyLeavesThePollWithItsLastAnswer) {
    OtherClient other;
    ASSERT_TRUE(other.connected());
    const xcb_window_t w = other.window(100, 100, 300, 300);
    platform::WindowAtPointPoll poll;
    ASSERT_TRUE(answerAt(poll, 200, 200));

    other.grab();
    GrabWatch watch(other);
    // The first polls may take answers given before the grab; the query they then start is held by
    // the grab, and every poll after it gives the answer it had.
    bool allLast = true;
    for (int i = 0; i < 8; ++i) {
        const std::optional<platform::WindowAtPointAnswer> answer = poll.poll({600, 600}, 1);
        allLast = allLast && answer && answer->hit.window == w;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_FALSE(watch.finish()) << "a poll waited on the grabbed server";
    EXPECT_TRUE(allLast) << "a poll during the grab gave other than the answer from before it";

    other.ungrab();
    const std::optional<platform::WindowAtPointAnswer> after = answerAt(poll, 600, 600);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->hit.window, 0u) << "nothing lies at (600, 600)";
}

// The click monitor, told of presses and releases made through XTest (xdotool), each with where the
// pointer was right after it.
struct Told {
    platform::DesktopButtonEvent event;
    std::optional<platform::PointerState> pointer;
};

std::unique_ptr<platform::DesktopButtonMonitor> monitorInto(std::vector<Told>& told, double scale) {
    return platform::monitorDesktopButtons(
        [&told](platform::DesktopButtonEvent event, std::optional<platform::PointerState> pointer) {
            told.push_back({event, pointer});
        },
        [scale] { return scale; });
}

bool xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments).c_str()) == 0;
}

TEST(DesktopButtonMonitor, TellsOfPressesAndReleasesInOrderWithWhereThePointerWas) {
    std::vector<Told> told;
    const std::unique_ptr<platform::DesktopButtonMonitor> monitor = monitorInto(told, 2);
    ASSERT_TRUE(monitor) << "no XInput 2 on the X server";
    using Event = platform::DesktopButtonEvent;
    struct Case {
        const char* input;
        Event event;
        // Where the pointer was, at twice the scale.
        double x, y;
        bool leftHeld;
    };
    const std::vector<Case> cases = {
        {"mousemove 100 200 mousedown 1", Event::leftDown, 50, 100, true},
        {"mousemove 300 400 mouseup 1", Event::leftUp, 150, 200, false},
        // A right release is not told of.
        {"mousemove 40 60 mousedown 3 mouseup 3", Event::rightDown, 20, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        told.clear();
        ASSERT_TRUE(xdotool(c.input));
        ASSERT_TRUE(pollUntil([&] { return !told.empty(); }));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.front().event, c.event);
        ASSERT_TRUE(told.front().pointer);
        EXPECT_EQ(told.front().pointer->position.x, c.x);
        EXPECT_EQ(told.front().pointer->position.y, c.y);
        EXPECT_EQ(told.front().pointer->leftButton, c.leftHeld);
    }
}

TEST(DesktopButtonMonitor, AServerThatAnswersNobodyHoldsTheClickNotTheMonitor) {
    OtherClient other;
    ASSERT_TRUE(other.connected());
    std::vector<Told> told;
    const std::unique_ptr<platform::DesktopButtonMonitor> monitor = monitorInto(told, 1);
    ASSERT_TRUE(monitor) << "no XInput 2 on the X server";
    // A first click, all told: Qt's connection has taken in the XTest device's change of source, which
    // it asks the server about (and waits).
    ASSERT_TRUE(xdotool("mousemove 500 300 click 1"));
    ASSERT_TRUE(pollUntil([&] { return told.size() >= 2; }));
    told.clear();

    // The second click's events are on their way to the monitor when the other client takes the
    // server: the monitor reads them and asks where the pointer is, and the answers wait for the server.
    ASSERT_TRUE(xdotool("click 1"));
    other.grab();
    GrabWatch watch(other);
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_FALSE(watch.finish()) << "the monitor waited on the grabbed server";
    EXPECT_TRUE(told.empty()) << "told of a click before where it was made was known";

    other.ungrab();
    ASSERT_TRUE(pollUntil([&] { return told.size() >= 2; }));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].event, platform::DesktopButtonEvent::leftDown);
    EXPECT_EQ(told[1].event, platform::DesktopButtonEvent::leftUp);
    for (const Told& t : told) {
        ASSERT_TRUE(t.pointer);
        EXPECT_EQ(t.pointer->position.x, 500);
        EXPECT_EQ(t.pointer->position.y, 300);
    }
}

// The activity watch: the active window's application as the root's _NET_ACTIVE_WINDOW names it (set
// here as a window manager sets it), each change told once that application is known.
struct Activation {
    std::optional<std::int64_t> pid;
    // What the watch gave as the frontmost application when it told of the change.
    std::optional<platform::FrontmostApplication> frontmost;
};

std::unique_ptr<platform::DesktopActivityWatch>
watchInto(std::vector<Activation>& told, std::unique_ptr<platform::DesktopActivityWatch>& watch) {
    platform::DesktopActivityEvents events;
    events.activated = [&told, &watch](std::optional<std::int64_t> pid) {
        told.push_back({pid, watch ? watch->frontmost() : std::nullopt});
    };
    return platform::watchDesktopActivity(std::move(events));
}

bool sameApplication(const std::optional<platform::FrontmostApplication>& a,
                     const std::optional<platform::FrontmostApplication>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->pid == b->pid && a->windowClass == b->windowClass && a->isDesktop == b->isDesktop;
}

std::string describe(const std::optional<platform::FrontmostApplication>& app) {
    if (!app) {
        return "none";
    }
    return "pid " + (app->pid ? std::to_string(*app->pid) : std::string("none")) + ", class \"" +
           app->windowClass + "\"" + (app->isDesktop ? ", the desktop" : "");
}

TEST(DesktopActivityWatch, KeepsTheActiveWindowsApplicationAndTellsOfAChangeOnceItIsKnown) {
    OtherClient other;
    ASSERT_TRUE(other.connected());
    // The window active before the watch starts is read without a change told of.
    const xcb_window_t first = other.window(0, 0, 100, 100);
    other.setCardinal(first, "_NET_WM_PID", 4100);
    other.setClass(first, std::string("xterm\0XTerm\0", 12));
    other.activate(first);
    std::vector<Activation> told;
    std::unique_ptr<platform::DesktopActivityWatch> watch;
    watch = watchInto(told, watch);
    ASSERT_TRUE(watch);
    const platform::FrontmostApplication xterm{4100, "XTerm", false};
    ASSERT_TRUE(pollUntil([&] { return sameApplication(watch->frontmost(), xterm); }))
        << describe(watch->frontmost());
    EXPECT_TRUE(told.empty());

    enum class Active { window, none, gone };
    struct Case {
        const char* what;
        Active active;
        std::uint32_t pid; // _NET_WM_PID; 0 leaves it out
        std::string wmClass;
        bool desktopType; // _NET_WM_WINDOW_TYPE_DESKTOP
        std::optional<platform::FrontmostApplication> expected;
    };
    using App = platform::FrontmostApplication;
    const std::vector<Case> cases = {
        {"an application's window", Active::window, 777, std::string("gedit\0Gedit\0", 12), false,
         App{777, "Gedit", false}},
        {"the desktop's own window", Active::window, 778, std::string("desktop\0Desktop\0", 16), true,
         App{778, "Desktop", true}},
        {"caja's window, by its class", Active::window, 0, std::string("caja\0Caja\0", 10), false,
         App{std::nullopt, "Caja", true}},
        {"pcmanfm's window, by its instance", Active::window, 779, std::string("pcmanfm\0Pcmanfm\0", 16),
         false, App{779, "Pcmanfm", true}},
        {"a window that names nothing", Active::window, 0, "", false, App{}},
        {"no window active", Active::none, 0, "", false, std::nullopt},
        {"a window gone before it was read", Active::gone, 780, std::string("gedit\0Gedit\0", 12), false,
         std::nullopt},
        {"an application's window again", Active::window, 777, std::string("gedit\0Gedit\0", 12), false,
         App{777, "Gedit", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xcb_window_t w = XCB_NONE;
        if (c.active != Active::none) {
            w = other.window(200, 200, 100, 100);
            if (c.pid != 0) {
                other.setCardinal(w, "_NET_WM_PID", c.pid);
            }
            if (!c.wmClass.empty()) {
                other.setClass(w, c.wmClass);
            }
            if (c.desktopType) {
                other.setAtoms(w, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
            }
            if (c.active == Active::gone) {
                other.destroy(w);
            }
        }
        told.clear();
        other.activate(w);
        ASSERT_TRUE(pollUntil([&] { return !told.empty(); })) << "the change was never told of";
        EXPECT_EQ(told.size(), 1u);
        EXPECT_TRUE(sameApplication(watch->frontmost(), c.expected)) << describe(watch->frontmost());
        EXPECT_TRUE(sameApplication(told.front().frontmost, c.expected))
            << "told of before the application was known: " << describe(told.front().frontmost);
        EXPECT_EQ(told.front().pid, c.expected ? c.expected->pid : std::nullopt);
    }
}

TEST(DesktopActivityWatch, AServerThatAnswersNobodyLeavesTheWatchWithTheApplicationBefore) {
    OtherClient other;
    ASSERT_TRUE(other.connected());
    const xcb_window_t before = other.window(0, 0, 100, 100);
    other.setCardinal(before, "_NET_WM_PID", 5100);
    const xcb_window_t after = other.window(200, 0, 100, 100);
    other.setCardinal(after, "_NET_WM_PID", 5200);
    std::vector<Activation> told;
    std::unique_ptr<platform::DesktopActivityWatch> watch;
    watch = watchInto(told, watch);
    ASSERT_TRUE(watch);
    other.activate(before);
    const auto frontPid = [&] {
        const std::optional<platform::FrontmostApplication> app = watch->frontmost();
        return app ? app->pid : std::nullopt;
    };
    ASSERT_TRUE(pollUntil([&] { return frontPid() == 5100 && !told.empty(); }));
    told.clear();

    // The change comes while the other client holds the server: the watch hears of it and asks, and
    // the answer waits for the server.
    other.grab();
    GrabWatch watchOfGrab(other);
    other.activate(after);
    bool allBefore = true;
    for (int i = 0; i < 8; ++i) {
        allBefore = allBefore && frontPid() == 5100;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_FALSE(watchOfGrab.finish()) << "the watch waited on the grabbed server";
    EXPECT_TRUE(allBefore) << "the watch gave other than the application from before the grab";
    EXPECT_TRUE(told.empty()) << "told of a change before its application was known";

    other.ungrab();
    ASSERT_TRUE(pollUntil([&] { return frontPid() == 5200; }));
    ASSERT_TRUE(pollUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().pid, 5200);
}

// Polls the idle time until a reading fulfils the condition; the last reading.
std::optional<double> idleUntil(platform::IdleTimePoll& poll, const std::function<bool(double)>& condition) {
    std::optional<double> reading;
    pollUntil([&] {
        reading = poll.poll();
        return reading && condition(*reading);
    });
    return reading;
}

TEST(IdleTimePoll, FollowsTheUsersInputAndAServerThatAnswersNobodyLeavesItWithItsLastReading) {
    OtherClient other;
    ASSERT_TRUE(other.connected());
    platform::IdleTimePoll poll;
    EXPECT_FALSE(poll.poll()) << "the first poll has only just asked";
    const std::optional<double> first = idleUntil(poll, [](double) { return true; });
    ASSERT_TRUE(first) << "no idle time read";
    // It grows while nobody moves, and input through XTest starts it again.
    const std::optional<double> later = idleUntil(poll, [&](double idle) { return idle > *first; });
    ASSERT_TRUE(later && *later > *first);
    ASSERT_TRUE(xdotool("mousemove 10 10 mousemove 20 20"));
    EXPECT_TRUE(idleUntil(poll, [&](double idle) { return idle < *later; })) << "the input was not seen";

    other.grab();
    GrabWatch watch(other);
    // The first poll may take an answer given before the grab; each after it finds its query out.
    const std::optional<double> held = poll.poll();
    bool allSame = true;
    for (int i = 0; i < 8; ++i) {
        allSame = allSame && poll.poll() == held;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_FALSE(watch.finish()) << "a poll waited on the grabbed server";
    EXPECT_TRUE(allSame) << "a poll during the grab gave other than the reading from before it";

    other.ungrab();
    EXPECT_TRUE(idleUntil(poll, [&](double idle) { return !held || idle != *held; }));
}

} // namespace

int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(argc, argv);
}
