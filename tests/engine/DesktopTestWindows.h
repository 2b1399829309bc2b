#pragma once

// Real client windows on the test's X server, made with xcb as another application would make them,
// and the window manager that frames and stacks them.
#include "tests/stage/PrivateXServer.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace desktop_test {

inline xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// A window manager on $DISPLAY (openbox unless told), running once it has claimed the screen
// (_NET_SUPPORTING_WM_CHECK on the root) and frames the windows mapped from then on.
class WindowManager {
public:
    explicit WindowManager(std::vector<std::string> command = {"openbox", "--sm-disable"}) {
        std::vector<char*> arguments;
        for (std::string& argument : command) {
            arguments.push_back(argument.data());
        }
        arguments.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execvp(arguments[0], arguments.data());
            ::_exit(127);
        }
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Property changes on the root are selected before the first look, so none is missed.
        const std::uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &propertyChanges);
        running_ = claimsScreen(c, root, check);
        while (!running_ && waitForEvent(c, deadline, [&](const xcb_generic_event_t& event) {
            return (event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                   reinterpret_cast<const xcb_property_notify_event_t&>(event).atom == check;
        })) {
            running_ = claimsScreen(c, root, check);
        }
        running_ = running_ && framesWindows(c, root, deadline);
        xcb_disconnect(c);
    }
    // Asks the window manager to end, and ends it if it is still there after a while: one that hangs
    // on its way out (a compositor waiting on the server) must not hold the test until its time-out.
    ~WindowManager() {
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                return;
            }
            ::usleep(10000);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool running() const { return running_; }
    pid_t pid() const { return pid_; }

    // Whether it frames a window mapped now: it has then handled every request made before.
    bool caughtUp(std::chrono::seconds within = std::chrono::seconds(30)) const {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const bool framed = framesWindows(c, root, std::chrono::steady_clock::now() + within);
        xcb_disconnect(c);
        return framed;
    }

private:
    static bool claimsScreen(xcb_connection_t* c, xcb_window_t root, xcb_atom_t check) {
        auto* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool claimed = reply != nullptr && xcb_get_property_value_length(reply) == 4;
        std::free(reply);
        return claimed;
    }

    // Reads events until one is `accepted` (true) or the deadline passes or the connection fails (false).
    template <typename Accept>
    static bool waitForEvent(xcb_connection_t* c, std::chrono::steady_clock::time_point deadline,
                             Accept accepted) {
        pollfd descriptor{xcb_get_file_descriptor(c), POLLIN, 0};
        while (xcb_connection_has_error(c) == 0) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                const bool found = accepted(*event);
                std::free(event);
                if (found) {
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            ::poll(&descriptor, 1, static_cast<int>(left.count()));
        }
        return false;
    }

    // Whether openbox frames a window mapped now. It claims the screen before it handles map requests,
    // and one that arrives while it starts can be lost: the window is mapped again until it is framed.
    static bool framesWindows(xcb_connection_t* c, xcb_window_t root,
                              std::chrono::steady_clock::time_point deadline) {
        const xcb_window_t probe = xcb_generate_id(c);
        const std::uint32_t structureChanges = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 8, 8, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &structureChanges);
        const auto reparented = [&](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_REPARENT_NOTIFY) {
                return false;
            }
            const auto& notify = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            return notify.window == probe && notify.parent != root;
        };
        bool framed = false;
        while (!framed && std::chrono::steady_clock::now() < deadline) {
            xcb_map_window(c, probe);
            xcb_flush(c);
            framed = waitForEvent(
                c, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(1)),
                reparented);
            if (!framed) {
                xcb_unmap_window(c, probe);
            }
        }
        xcb_destroy_window(c, probe);
        xcb_flush(c);
        return framed;
    }

    pid_t pid_ = -1;
    bool running_ = false;
};

// What a client window asks of the window manager.
struct WindowSpec {
    int x = 0, y = 0, width = 400, height = 300;
    std::uint32_t pid = 4242; // _NET_WM_PID; 0 leaves it out
    bool decorated = true;
    std::optional<double> opacity{};
    bool above = false;
    bool below = false;
    std::optional<std::uint32_t> desktop{};
    std::uint32_t background = 0xFFFFFF; // the colour the server fills it with, 0xRRGGBB
    bool dock = false;                   // a panel (_NET_WM_WINDOW_TYPE_DOCK), kept above the windows
};

// One client's windows on a connection of its own ("another application").
class ClientWindows {
public:
    ClientWindows() {
        c_ = xcb_connect(nullptr, nullptr);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~ClientWindows() { xcb_disconnect(c_); }
    ClientWindows(const ClientWindows&) = delete;
    ClientWindows& operator=(const ClientWindows&) = delete;

    xcb_window_t open(const WindowSpec& spec) {
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t values[] = {spec.background};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen_->root, static_cast<std::int16_t>(spec.x),
                          static_cast<std::int16_t>(spec.y), static_cast<std::uint16_t>(spec.width),
                          static_cast<std::uint16_t>(spec.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL, values);
        const char wmClass[] = "coverage\0CoverageTest";
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof wmClass, wmClass);
        // WM_NORMAL_HINTS: the user's own position and size, so the window manager keeps them.
        std::array<std::uint32_t, 18> hints{};
        hints[0] = 1 | 2; // USPosition | USSize
        hints[1] = static_cast<std::uint32_t>(spec.x);
        hints[2] = static_cast<std::uint32_t>(spec.y);
        hints[3] = static_cast<std::uint32_t>(spec.width);
        hints[4] = static_cast<std::uint32_t>(spec.height);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                            32, hints.size(), hints.data());
        if (spec.pid != 0) {
            cardinal(w, "_NET_WM_PID", spec.pid);
        }
        if (!spec.decorated) {
            const std::uint32_t motif[5] = {2, 0, 0, 0, 0}; // decorations: none
            const xcb_atom_t a = atom(c_, "_MOTIF_WM_HINTS");
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, a, a, 32, 5, motif);
        }
        if (spec.opacity) {
            cardinal(w, "_NET_WM_WINDOW_OPACITY", static_cast<std::uint32_t>(*spec.opacity * 0xFFFFFFFFu));
        }
        if (spec.desktop) {
            cardinal(w, "_NET_WM_DESKTOP", *spec.desktop);
        }
        if (spec.dock) {
            const xcb_atom_t dock = atom(c_, "_NET_WM_WINDOW_TYPE_DOCK");
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(c_, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                                32, 1, &dock);
        }
        std::vector<xcb_atom_t> states;
        if (spec.above) {
            states.push_back(atom(c_, "_NET_WM_STATE_ABOVE"));
        }
        if (spec.below) {
            states.push_back(atom(c_, "_NET_WM_STATE_BELOW"));
        }
        if (!states.empty()) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(c_, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(states.size()), states.data());
        }
        xcb_map_window(c_, w);
        xcb_flush(c_);
        windows_.push_back(w);
        return w;
    }

    void close(xcb_window_t w) {
        xcb_destroy_window(c_, w);
        xcb_flush(c_);
        std::erase(windows_, w);
    }
    void closeAll() {
        for (xcb_window_t w : std::vector<xcb_window_t>(windows_)) {
            close(w);
        }
    }
    void raise(xcb_window_t w) {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(c_);
    }

    // Whether the window manager shows the window (it is viewable).
    bool viewable(xcb_window_t w) {
        auto* reply = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        const bool result = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return result;
    }

    // Where the window manager put the client, in root coordinates.
    std::array<int, 4> geometry(xcb_window_t w) {
        auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
        auto* t = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, screen_->root, 0, 0),
                                                  nullptr);
        std::array<int, 4> out{};
        if (g != nullptr && t != nullptr) {
            out = {t->dst_x, t->dst_y, g->width, g->height};
        }
        std::free(g);
        std::free(t);
        return out;
    }

    xcb_connection_t* connection() const { return c_; }

private:
    void cardinal(xcb_window_t w, const char* name, std::uint32_t value) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(c_, name), XCB_ATOM_CARDINAL, 32, 1, &value);
    }

    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::vector<xcb_window_t> windows_;
};

// Another client of the test's X server that holds it (grabs it) while the main thread runs some
// work. Were the work to wait on the server it would never return: a helper lets the server go long
// after, and the work counts as having waited.
class HeldServer {
public:
    HeldServer() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~HeldServer() { xcb_disconnect(connection_); }
    HeldServer(const HeldServer&) = delete;
    HeldServer& operator=(const HeldServer&) = delete;

    bool connected() const { return xcb_connection_has_error(connection_) == 0; }
    // The holding client's connection: what it asks is carried out while it holds the server.
    xcb_connection_t* connection() const { return connection_; }

    bool returnsWhileHeld(const std::function<void()>& work) {
        xcb_grab_server(connection_);
        sync();
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool releasedByHelper = false;
        std::thread helper([&] {
            std::unique_lock lock(mutex);
            if (!finished.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
                releasedByHelper = true;
                xcb_ungrab_server(connection_);
                xcb_flush(connection_);
            }
        });
        work();
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_one();
        helper.join();
        xcb_ungrab_server(connection_);
        sync();
        return !releasedByHelper;
    }

private:
    void sync() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    xcb_connection_t* connection_;
};

} // namespace desktop_test
