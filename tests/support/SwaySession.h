#pragma once

#include "tests/support/SessionUser.h"

#include "platform/SwayIpc.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// A headless sway of the test's own, run by the session's user (SessionUser) with software
// rendering, no input devices and no Xwayland. With outputs that come and go it runs on the Wayland
// backend inside a second headless sway, each of its outputs a window there (made with
// create_output, unplugged by closing that window: the headless backend can't remove an output).
// The test's own clients reach the sockets by their full paths. Everything it started ends with it.
class SwaySession {
public:
    enum class Outputs { fixed, comeAndGo };

    // `config`: lines for the session's sway beside the ones every session has.
    explicit SwaySession(const SessionUser& user, const std::string& config = {},
                         Outputs outputs = Outputs::fixed);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // sway is on the PATH.
    static bool installed();
    // Empty when sway runs; why not otherwise.
    const std::string& failure() const { return failure_; }
    bool running() const;
    // What the session's sway wrote, for a test's failure message.
    std::string log() const;
    // The full path of the Wayland socket (for WAYLAND_DISPLAY) and of the IPC socket (SWAYSOCK).
    const std::string& waylandSocket() const { return inner_.waylandSocket; }
    const std::string& ipcSocket() const { return inner_.ipcSocket; }
    // The environment of a program of the session's user: the user's, with sway's sockets.
    QProcessEnvironment environment() const;

    // The command (its words as sway's command line takes them), sent over sway's IPC socket; sway's
    // answer, none when sway did not take every part of it or did not answer.
    std::optional<std::string> message(const std::vector<std::string>& arguments) const;
    // The names of the outputs sway has, in its order; none when sway did not list them.
    std::vector<std::string> outputs() const;
    // A new output's name, or why sway made none: its answer, the outputs it listed, its log.
    struct NewOutput {
        std::optional<std::string> name;
        std::string failure;
    };
    NewOutput createOutput();
    // With outputs that come and go: removes the output.
    bool unplugOutput(const std::string& name);
    // The windows in sway's tree: their process ids and where they are on the outputs.
    struct Window {
        long pid = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::vector<Window> windows() const;
    std::vector<long> windowPids() const;

    // Starts a Wayland client of sway's as the test's own user (its output to the runtime folder); its
    // process id, or -1.
    qint64 startClient(const std::vector<std::string>& command);
    // What one output shows (every output without a name), through grim; a null image when it fails.
    QImage screenshot(const std::string& output = {}) const;

private:
    struct Instance {
        std::string name; // of its config and log in the user's home
        std::filesystem::path runtime;
        std::unique_ptr<QProcess> process;
        std::string waylandSocket;
        std::string ipcSocket;
    };
    // Starts one sway in its runtime folder; an empty failure when it runs.
    std::string start(Instance& instance, const std::string& config, const std::string& backend,
                      const std::string& parentSocket);
    // Whether the instance's sockets are there and it has an output.
    static bool ready(Instance& instance);
    // One message over the instance's IPC socket: sway's answer, or why there is none.
    struct Answer {
        std::optional<std::string> payload;
        std::string failure;
    };
    static Answer request(const Instance& instance, platform::SwayIpc::Message type,
                          const std::string& payload);
    static std::optional<std::string> message(const Instance& instance,
                                              const std::vector<std::string>& arguments);
    // The outputs sway lists, each with whether it is active; none when it did not list them.
    struct Output {
        std::string name;
        bool active = false;
    };
    static std::optional<std::vector<Output>> listOutputs(const Instance& instance,
                                                          std::string* failure = nullptr);
    static std::vector<std::string> outputsOf(const Instance& instance);
    // Whether the instance's tree holds a window with that title, that is one mapped.
    static bool windowTitled(const Instance& instance, const std::string& title);
    // Whether the instance's sway has ended (or never started), waiting as long as `graceMs` for it.
    static bool ended(const Instance& instance, int graceMs = 0);
    // Whether the instance's sway still runs, and the last lines it wrote.
    std::string report(const Instance& instance) const;
    // Both instances' reports, for a failure message.
    std::string reports() const;

    const SessionUser& user_;
    Instance outer_; // with outputs that come and go: headless, holding the outputs' windows
    Instance inner_; // the session the tests see
    std::string failure_;
    std::vector<std::unique_ptr<QProcess>> clients_;
};

// Sets WAYLAND_DISPLAY to a compositor's socket (sway's, KWin's), XDG_SESSION_TYPE to wayland and
// QT_QPA_PLATFORM to wayland, and removes DISPLAY: programs started after it are native Wayland
// clients of that compositor.
void enterWaylandSession(const std::string& waylandSocket);

// The whole main of a test program under a sway of its own with outputs that come and go: listing
// the tests needs no sway; otherwise sway, then the GPU share group, then a widgets application on
// Qt's Wayland platform, then every test. Without sway installed every test skips, saying why
// (swaySessionFailure()); a sway that is installed but does not start fails the program.
int runTestsOnSwaySession(int argc, char** argv);
const std::string& swaySessionFailure();
SwaySession* swaySession();

} // namespace test_support
