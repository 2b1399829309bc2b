#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// A sway of the test program's own (its own runtime folders, Wayland socket and IPC socket) with
// outputs that come and go: it runs on the Wayland backend inside a headless sway, each of its
// outputs a window there (made with swaymsg create_output, unplugged by closing that window; the
// headless backend can't remove an output). sway refuses to run as root: under root both run as the
// user nobody, and the test's clients reach the sockets by their full paths. Everything it started
// ends with it.
class SwaySession {
public:
    SwaySession();
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // Empty when sway runs; why not otherwise.
    const std::string& failure() const { return failure_; }
    // sway and swaymsg are on the PATH.
    bool installed() const { return installed_; }
    // The full path of the Wayland socket (for WAYLAND_DISPLAY) and of the IPC socket.
    const std::string& waylandSocket() const { return waylandSocket_; }
    const std::string& ipcSocket() const { return ipcSocket_; }

    // swaymsg with the arguments; its output, none when it failed.
    std::optional<std::string> message(const std::vector<std::string>& arguments) const;
    // The names of the outputs sway has, in its order.
    std::vector<std::string> outputs() const;
    // A new output; its name, none when sway made none.
    std::optional<std::string> createOutput();
    bool unplugOutput(const std::string& name);
    // The windows in sway's tree: their process ids and where they are on the outputs.
    struct Window {
        long pid = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::vector<Window> windows() const;
    std::vector<long> windowPids() const;

    // Starts a Wayland client of sway's (its output to the runtime folder); its process id, or -1.
    pid_t startClient(const std::vector<std::string>& command);
    // A PNG of one output (grim); false when grim failed.
    bool screenshot(const std::string& output, const std::string& file) const;

private:
    struct Instance {
        std::string runtime;
        std::string waylandSocket;
        std::string ipcSocket;
        pid_t pid = -1;
    };
    // Starts one sway in a runtime folder of its own; an empty failure when it runs.
    std::string start(Instance& instance, const std::string& backend, const std::string& parentSocket);
    static std::optional<std::string> message(const Instance& instance,
                                              const std::vector<std::string>& arguments);
    static std::vector<std::string> outputsOf(const Instance& instance);

    Instance outer_; // headless, holding the outputs' windows
    Instance inner_; // the session the tests see
    std::string waylandSocket_;
    std::string ipcSocket_;
    std::string failure_;
    bool installed_ = false;
    std::vector<pid_t> clients_;
};

// Sets WAYLAND_DISPLAY to sway's socket, XDG_SESSION_TYPE to wayland and QT_QPA_PLATFORM to wayland,
// and removes DISPLAY: programs started after it are native Wayland clients of sway.
void enterWaylandSession(const SwaySession& sway);

// The whole main of a test program under a sway of its own: listing the tests needs no sway; otherwise
// sway, then the GPU share group, then a widgets application on Qt's Wayland platform, then every
// test. Without sway installed every test skips, saying why (swaySessionFailure()); a sway that is
// installed but does not start fails the program.
int runTestsOnSwaySession(int argc, char** argv);
const std::string& swaySessionFailure();
SwaySession* swaySession();

} // namespace testsupport
