#include "tests/support/SwaySession.h"

#include "shared/stage/MetalSharedResources.h"
#include "tests/support/ProcessTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find(':', start), rest.size());
        if (::access((rest.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::vector<char*> argvOf(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& part : command) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// Runs a command to its end with its standard output captured; none when it failed.
std::optional<std::string> capture(const std::vector<std::string>& command) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv = argvOf(command);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return out;
}

void collectWindows(const nlohmann::json& node, std::vector<SwaySession::Window>& windows) {
    if (node.contains("pid") && node["pid"].is_number_integer()) {
        const nlohmann::json rect = node.value("rect", nlohmann::json::object());
        windows.push_back({node["pid"].get<long>(), rect.value("x", 0), rect.value("y", 0),
                           rect.value("width", 0), rect.value("height", 0)});
    }
    for (const char* key : {"nodes", "floating_nodes"}) {
        if (node.contains(key) && node[key].is_array()) {
            for (const nlohmann::json& child : node[key]) {
                collectWindows(child, windows);
            }
        }
    }
}

void stopProcess(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    const bool ended = test_support::waitFor(
        [pid] {
            int status = 0;
            return ::waitpid(pid, &status, WNOHANG) == pid;
        },
        std::chrono::seconds(10));
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

std::string globalFailure;
SwaySession* globalSway = nullptr;

} // namespace

SwaySession::SwaySession() {
    if (!onPath("sway") || !onPath("swaymsg")) {
        failure_ = "sway is not installed (Debian: sway), so the Wayland stage tests skip";
        return;
    }
    installed_ = true;
    failure_ = start(outer_, "headless", "");
    if (failure_.empty()) {
        failure_ = start(inner_, "wayland", outer_.waylandSocket);
    }
    waylandSocket_ = inner_.waylandSocket;
    ipcSocket_ = inner_.ipcSocket;
}

std::string SwaySession::start(Instance& instance, const std::string& backend,
                               const std::string& parentSocket) {
    char pattern[] = "/tmp/nimbrel-sway-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        return "no runtime folder for sway";
    }
    instance.runtime = pattern;
    const bool root = ::geteuid() == 0;
    const std::string config = instance.runtime + "/config";
    {
        std::ofstream out(config);
        out << "xwayland disable\n"
               "output HEADLESS-1 resolution 1280x800\n"
               "default_border none\n"
               "default_floating_border none\n";
    }
    if (root && (::chown(instance.runtime.c_str(), kNobody, kNobody) != 0 ||
                 ::chown(config.c_str(), kNobody, kNobody) != 0)) {
        return "the runtime folder can't be given to nobody";
    }
    instance.pid = ::fork();
    if (instance.pid == 0) {
        const int log = ::open((instance.runtime + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::setsid();
        ::setenv("XDG_RUNTIME_DIR", instance.runtime.c_str(), 1);
        ::setenv("HOME", instance.runtime.c_str(), 1);
        ::setenv("WLR_BACKENDS", backend.c_str(), 1);
        ::setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        ::setenv("WLR_RENDERER", "pixman", 1);
        if (parentSocket.empty()) {
            ::unsetenv("WAYLAND_DISPLAY");
        } else {
            ::setenv("WAYLAND_DISPLAY", parentSocket.c_str(), 1);
        }
        ::unsetenv("DISPLAY");
        ::unsetenv("SWAYSOCK");
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(126);
        }
        ::execlp("sway", "sway", "-c", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const bool up = test_support::waitFor(
        [&instance] {
            std::error_code error;
            for (const fs::directory_entry& entry : fs::directory_iterator(instance.runtime, error)) {
                const std::string name = entry.path().filename().string();
                if (entry.is_socket(error) && name.rfind("wayland-", 0) == 0) {
                    instance.waylandSocket = entry.path().string();
                } else if (entry.is_socket(error) && name.rfind("sway-ipc.", 0) == 0) {
                    instance.ipcSocket = entry.path().string();
                }
            }
            return !instance.waylandSocket.empty() && !instance.ipcSocket.empty() &&
                   !outputsOf(instance).empty();
        },
        std::chrono::seconds(30));
    if (!up) {
        return "sway (" + backend +
               ") did not start: " + test_support::readFile(instance.runtime + "/sway.log");
    }
    return "";
}

SwaySession::~SwaySession() {
    for (pid_t client : clients_) {
        stopProcess(client);
    }
    for (Instance* instance : {&inner_, &outer_}) {
        stopProcess(instance->pid);
        if (!instance->runtime.empty()) {
            std::error_code error;
            fs::remove_all(instance->runtime, error);
        }
    }
}

std::optional<std::string> SwaySession::message(const Instance& instance,
                                                const std::vector<std::string>& arguments) {
    if (instance.ipcSocket.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> command{"swaymsg", "-s", instance.ipcSocket};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return capture(command);
}

std::optional<std::string> SwaySession::message(const std::vector<std::string>& arguments) const {
    return message(inner_, arguments);
}

std::vector<std::string> SwaySession::outputsOf(const Instance& instance) {
    std::vector<std::string> names;
    const std::optional<std::string> reply = message(instance, {"-r", "-t", "get_outputs"});
    const nlohmann::json list = nlohmann::json::parse(reply.value_or("[]"), nullptr, false);
    if (!list.is_array()) {
        return names;
    }
    for (const nlohmann::json& output : list) {
        if (output.value("active", false)) {
            names.push_back(output.value("name", ""));
        }
    }
    return names;
}

std::vector<std::string> SwaySession::outputs() const {
    return outputsOf(inner_);
}

std::optional<std::string> SwaySession::createOutput() {
    const std::vector<std::string> before = outputs();
    if (!message({"create_output"})) {
        return std::nullopt;
    }
    std::optional<std::string> made;
    test_support::waitFor(
        [&] {
            for (const std::string& name : outputs()) {
                if (std::find(before.begin(), before.end(), name) == before.end()) {
                    made = name;
                }
            }
            return made.has_value();
        },
        std::chrono::seconds(10));
    return made;
}

bool SwaySession::unplugOutput(const std::string& name) {
    // The Wayland backend names each output's window "wlroots - NAME"; closing it removes the output.
    if (!message(outer_, {"[title=\"^wlroots - " + name + "$\"]", "kill"})) {
        return false;
    }
    return test_support::waitFor(
        [&] {
            const std::vector<std::string> names = outputs();
            return std::find(names.begin(), names.end(), name) == names.end();
        },
        std::chrono::seconds(10));
}

std::vector<SwaySession::Window> SwaySession::windows() const {
    std::vector<Window> found;
    const nlohmann::json tree =
        nlohmann::json::parse(message({"-r", "-t", "get_tree"}).value_or("{}"), nullptr, false);
    if (tree.is_object()) {
        collectWindows(tree, found);
    }
    return found;
}

std::vector<long> SwaySession::windowPids() const {
    std::vector<long> pids;
    for (const Window& window : windows()) {
        pids.push_back(window.pid);
    }
    return pids;
}

pid_t SwaySession::startClient(const std::vector<std::string>& command) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int log = ::open((inner_.runtime + "/client.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::setenv("WAYLAND_DISPLAY", waylandSocket_.c_str(), 1);
        ::unsetenv("DISPLAY");
        std::vector<char*> argv = argvOf(command);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (child > 0) {
        clients_.push_back(child);
    }
    return child;
}

bool SwaySession::screenshot(const std::string& output, const std::string& file) const {
    return capture({"env", "WAYLAND_DISPLAY=" + waylandSocket_, "grim", "-o", output, file}).has_value();
}

void enterWaylandSession(const SwaySession& sway) {
    ::setenv("WAYLAND_DISPLAY", sway.waylandSocket().c_str(), 1);
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    ::unsetenv("DISPLAY");
}

int runTestsOnSwaySession(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    SwaySession sway;
    if (!sway.failure().empty()) {
        globalFailure = sway.failure();
        std::fprintf(stderr, "%s\n", globalFailure.c_str());
        return sway.installed() ? 1 : RUN_ALL_TESTS();
    }
    globalSway = &sway;
    enterWaylandSession(sway);
    MetalSharedResources::configureProcess();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const int status = RUN_ALL_TESTS();
    globalSway = nullptr;
    return status;
}

const std::string& swaySessionFailure() {
    return globalFailure;
}

SwaySession* swaySession() {
    return globalSway;
}

} // namespace testsupport
