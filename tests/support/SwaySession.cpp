/*
 * Runs sway for tests, either alone on a headless backend or nested, with each of its outputs a
 * window of an outer headless sway. Starting an instance writes its config, launches it as the
 * session's user and polls its runtime folder until its sockets exist and it lists an active
 * output. From then on commands, output lists and window trees go through request() over the IPC
 * socket stored in the Instance. Adding or removing an output involves both instances, and these
 * calls poll until the change can be seen. Failures come back as text or empty values, with sway's
 * log as evidence.
 */
#include "tests/support/SwaySession.h"

#include "tests/support/ProcessTestSupport.h"

#include "platform/SwayIpc.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace test_support {

namespace fs = std::filesystem;

namespace {

// Looks for an executable the way a shell does, folder by folder. With "/usr/bin:/bin" the first
// round ends at 8 and starts the next at 9; there find() meets no colon, min() turns npos into the
// size 13, and start becomes 14, which ends the loop.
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

QStringList argumentsOf(const std::vector<std::string>& command) {
    QStringList arguments;
    for (const std::string& part : command) {
        arguments << QString::fromStdString(part);
    }
    return arguments;
}

// Asks with SIGTERM first so that the process can clean up, and kills it only after ten seconds.
// The last wait has no need of a limit shorter than its default, since SIGKILL can't be ignored.
void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

// Takes a node for a window when it has an integer pid, and descends in any case, since windows
// sit at any depth below outputs, workspaces and containers. Tiled and floating children are in
// separate arrays, so both are walked. A missing rect gives zeros.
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

// How long a message waits for sway's answer. swaymsg gives up after 3 s, which a loaded machine's
// sway can take: create_output holds the nested sway in a round trip with the outer one.
constexpr std::chrono::seconds kAnswerLimit{60};

// Waits for `condition` as long as `limit`, handling the thread's Qt events meanwhile, so that a
// Wayland client in the test program (the engine's stages) keeps up with sway as it changes.
template <typename Condition> bool waitHandlingEvents(Condition condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it runs at least once. The limit is checked
    // only between rounds: a condition that blocks, such as an IPC request, can overrun it.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // processEvents() returns at once when nothing is pending, so without this sleep the loop
        // would spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string describe(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "none" : text;
}

// The lines of a sway whose outputs are windows of another: the outer's output at a fixed size, and
// no borders around the windows that are outputs.
constexpr const char* kNestedConfig = "output HEADLESS-1 resolution 1280x800\n"
                                      "default_border none\n"
                                      "default_floating_border none\n";

} // namespace

// In both forms inner_ is the sway under test. The nested form has to start the outer one first,
// because the inner one connects to its Wayland socket as a client. When the outer one fails, the
// inner one is not started and the outer's failure is kept.
SwaySession::SwaySession(const SessionUser& user, const std::string& config, Outputs outputs) : user_(user) {
    if (!installed()) {
        failure_ = "sway is not installed (Debian: sway), so the sway tests skip";
        return;
    }
    inner_.name = "sway";
    inner_.runtime = user.runtime();
    if (outputs == Outputs::fixed) {
        failure_ = start(inner_, config, "headless", "");
        return;
    }
    outer_.name = "sway-outer";
    // The outer sway gets a runtime folder of its own because ready() takes the sockets it finds
    // there as the instance's. In a shared folder the two could be mixed up.
    outer_.runtime = user.folder("sway-outer-runtime");
    std::filesystem::create_directories(outer_.runtime);
    ::chmod(outer_.runtime.c_str(), 0700);
    failure_ = start(outer_, kNestedConfig, "headless", "");
    if (failure_.empty()) {
        failure_ = start(inner_, kNestedConfig + config, "wayland", outer_.waylandSocket);
    }
}

// Stops things in the reverse order of their dependence: clients before the sway they are
// connected to, and the inner sway before the outer one that shows its outputs.
SwaySession::~SwaySession() {
    for (const std::unique_ptr<QProcess>& client : clients_) {
        stopProcess(*client);
    }
    for (Instance* instance : {&inner_, &outer_}) {
        if (instance->process) {
            stopProcess(*instance->process);
        }
    }
}

bool SwaySession::installed() {
    return onPath("sway");
}

// Returns an empty string once the instance is ready, otherwise a failure text with its log. The
// instance's name must be unique within the session, as its config and log files in the home are
// named after it.
std::string SwaySession::start(Instance& instance, const std::string& config, const std::string& backend,
                               const std::string& parentSocket) {
    const fs::path file = user_.home() / (instance.name + ".config");
    const fs::path log = user_.home() / (instance.name + ".log");
    std::ofstream(file) << "xwayland disable\n" << config;
    // Has to follow the writing of the config, so that the new file belongs to the session's user
    // as well when the tests run as root.
    user_.handOver();
    QProcessEnvironment environment = user_.environment();
    environment.insert("XDG_RUNTIME_DIR", SessionUser::path(instance.runtime));
    environment.insert("WLR_BACKENDS", QString::fromStdString(backend));
    environment.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    environment.insert("WLR_RENDERER", "pixman");
    // The socket is a full path, which Wayland clients accept in WAYLAND_DISPLAY. A bare name
    // would be looked up in XDG_RUNTIME_DIR, which here is the inner sway's own folder.
    if (!parentSocket.empty()) {
        environment.insert("WAYLAND_DISPLAY", QString::fromStdString(parentSocket));
    }
    instance.process = user_.process({"sway", "-c", SessionUser::path(file)}, environment);
    instance.process->setStandardOutputFile(QProcess::nullDevice());
    instance.process->setStandardErrorFile(SessionUser::path(log));
    instance.process->start();
    const bool up = instance.process->waitForStarted() &&
                    waitFor([&] { return instance.process->state() != QProcess::Running || ready(instance); },
                            std::chrono::seconds(30));
    if (!up || instance.process->state() != QProcess::Running) {
        return "sway (" + backend + ") did not start: " + readFile(log);
    }
    return "";
}

// Called again and again by start(). Socket paths found in one round stay in the instance for the
// next. The check for a socket also passes over the regular lock file beside it, such as
// "wayland-1.lock". Sockets alone are not enough: sway must also answer over IPC with at least one
// active output.
bool SwaySession::ready(Instance& instance) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(instance.runtime, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_socket(error) && name.starts_with("wayland-")) {
            instance.waylandSocket = entry.path().string();
        } else if (entry.is_socket(error) && name.starts_with("sway-ipc.")) {
            instance.ipcSocket = entry.path().string();
        }
    }
    return !instance.waylandSocket.empty() && !instance.ipcSocket.empty() && !outputsOf(instance).empty();
}

bool SwaySession::running() const {
    return failure_.empty() && inner_.process && inner_.process->state() == QProcess::Running;
}

std::string SwaySession::log() const {
    return readFile(user_.home() / (inner_.name + ".log"));
}

QProcessEnvironment SwaySession::environment() const {
    QProcessEnvironment environment = user_.environment();
    environment.insert("SWAYSOCK", QString::fromStdString(ipcSocket()));
    environment.insert("WAYLAND_DISPLAY", QString::fromStdString(waylandSocket()));
    return environment;
}

// The one way to sway for commands, output lists and trees. Without a socket path it answers with
// no payload and a failure text, so callers need no check of their own before asking.
SwaySession::Answer SwaySession::request(const Instance& instance, platform::SwayIpc::Message type,
                                         const std::string& payload) {
    if (instance.ipcSocket.empty()) {
        return {std::nullopt, "no IPC socket of sway's"};
    }
    const platform::SwayIpc::Answer answer =
        platform::SwayIpc(instance.ipcSocket).request(type, payload, kAnswerLimit);
    return {answer.payload, answer.failure};
}

// Joins the arguments with spaces into one command string, so {"output", "*", "enable"} is sent as
// "output * enable". sway answers with an array holding a result per command it found in the
// string, and one failed result makes the whole message fail. The parser is told not to throw: a
// missing or broken answer becomes a discarded value, which is no array and gives nullopt.
std::optional<std::string> SwaySession::message(const Instance& instance,
                                                const std::vector<std::string>& arguments) {
    std::string command;
    for (const std::string& argument : arguments) {
        command += (command.empty() ? "" : " ") + argument;
    }
    const Answer answer = request(instance, platform::SwayIpc::Message::runCommand, command);
    const nlohmann::json results = nlohmann::json::parse(answer.payload.value_or(""), nullptr, false);
    if (!results.is_array() || results.empty()) {
        return std::nullopt;
    }
    for (const nlohmann::json& result : results) {
        if (!result.is_object() || !result.value("success", false)) {
            return std::nullopt;
        }
    }
    return answer.payload;
}

std::optional<std::string> SwaySession::message(const std::vector<std::string>& arguments) const {
    return message(inner_, arguments);
}

// Keeps "could not be listed" (nullopt) apart from "has no outputs" (an empty vector), which the
// waits below depend on. The text behind failure, which may be null, is written only when the
// listing fails.
std::optional<std::vector<SwaySession::Output>> SwaySession::listOutputs(const Instance& instance,
                                                                         std::string* failure) {
    const Answer answer = request(instance, platform::SwayIpc::Message::getOutputs, "");
    const nlohmann::json list = nlohmann::json::parse(answer.payload.value_or(""), nullptr, false);
    if (!list.is_array()) {
        if (failure != nullptr) {
            *failure = answer.payload ? "sway listed its outputs as " + *answer.payload : answer.failure;
        }
        return std::nullopt;
    }
    std::vector<Output> outputs;
    for (const nlohmann::json& output : list) {
        if (output.is_object()) {
            outputs.push_back({output.value("name", ""), output.value("active", false)});
        }
    }
    return outputs;
}

// A failed listing counts as no outputs here. That suits ready(), which then polls again, but not
// code that must tell a vanished output from a silent sway.
std::vector<std::string> SwaySession::outputsOf(const Instance& instance) {
    std::vector<std::string> names;
    for (const Output& output : listOutputs(instance).value_or(std::vector<Output>{})) {
        if (output.active) {
            names.push_back(output.name);
        }
    }
    return names;
}

std::vector<std::string> SwaySession::outputs() const {
    return outputsOf(inner_);
}

// An instance that was never started counts as ended. Otherwise the wait of up to graceMs lets
// QProcess notice an exit, and the result is true only if the process finished within it.
bool SwaySession::ended(const Instance& instance, int graceMs) {
    // Without a wait QProcess learns of the end only in the event loop.
    return !instance.process || instance.process->state() != QProcess::Running ||
           instance.process->waitForFinished(graceMs);
}

std::string SwaySession::report(const Instance& instance) const {
    // A sway that just closed its sockets is a moment from its end.
    std::string state = "not started";
    if (!ended(instance, 1000)) {
        state = "running";
    } else if (instance.process) {
        state = (instance.process->exitStatus() == QProcess::CrashExit ? "ended by signal "
                                                                       : "ended with code ") +
                std::to_string(instance.process->exitCode());
    }
    const std::string log = readFile(user_.home() / (instance.name + ".log"));
    // Keeps the end of a long log, where the last messages are: of 2500 characters the first 500
    // are replaced by "...".
    constexpr std::size_t kTail = 2000;
    return instance.name + " " + state + ", its log:\n" +
           (log.size() > kTail ? "..." + log.substr(log.size() - kTail) : log);
}

std::string SwaySession::reports() const {
    return report(inner_) + (outer_.process ? "\n" + report(outer_) : "");
}

// Works in three steps: list the outputs, send the command, then wait for a new name and for its
// window in the outer sway. Each wait has 30 seconds and gives up early when the inner sway ends.
// It needs the nested form, because without an outer sway there is no window to find. Every
// failure carries the reports of the instances.
SwaySession::NewOutput SwaySession::createOutput() {
    std::string failure;
    const std::optional<std::vector<Output>> before = listOutputs(inner_, &failure);
    if (!before) {
        return {std::nullopt, "before create_output: " + failure + "\n" + reports()};
    }
    const auto label = [](const Output& output) {
        return output.name + (output.active ? "" : " (inactive)");
    };
    // Compares names with all earlier outputs, inactive ones included, so an old output that
    // merely became active is not taken for the new one. With WL-1 before and WL-1 and WL-2 now,
    // only WL-2 is new.
    const auto isNew = [&](const Output& output) {
        return output.active && std::none_of(before->begin(), before->end(),
                                             [&](const Output& old) { return old.name == output.name; });
    };
    // sway makes the output before it answers; one that did not answer may still make it, so the
    // command is never sent twice.
    const Answer made = request(inner_, platform::SwayIpc::Message::runCommand, "create_output");
    std::optional<std::string> name;
    std::vector<std::string> seen;
    waitHandlingEvents(
        [&] {
            // Runs anew in each round, and seen is replaced each time, so a failure shows the last
            // state and not a history.
            const std::optional<std::vector<Output>> now = listOutputs(inner_, &failure);
            if (!now) {
                seen = {"(not listed: " + failure + ")"};
                // A sway that ended makes no output; its end is the failure to report.
                return ended(inner_);
            }
            seen.clear();
            for (const Output& output : *now) {
                seen.push_back(label(output));
                if (isNew(output)) {
                    name = output.name;
                }
            }
            return name.has_value();
        },
        std::chrono::seconds(30));
    // The output is listed as soon as it is made, but its window in the outer sway is mapped only
    // once the nested sway has had its first configure and drawn. Another output made before that
    // has the nested sway commit to the unconfigured window, which the outer ends it for.
    if (name &&
        waitHandlingEvents([&] { return windowTitled(outer_, "wlroots - " + *name) || ended(inner_); },
                           std::chrono::seconds(30)) &&
        !ended(inner_)) {
        return {name, ""};
    }
    if (name) {
        return {std::nullopt, "create_output: " + *name +
                                  " is listed but its window never mapped in the outer sway\n" + reports()};
    }
    std::vector<std::string> old;
    for (const Output& output : *before) {
        old.push_back(label(output));
    }
    return {std::nullopt,
            "create_output: " + (made.payload ? "sway answered " + *made.payload : made.failure) +
                "; outputs before: " + describe(old) + "; outputs after: " + describe(seen) + "\n" +
                reports()};
}

// True only when sway itself lists its outputs without this name. The kill merely asks the window
// to close, so the removal has to be waited for.
bool SwaySession::unplugOutput(const std::string& name) {
    // The Wayland backend names each output's window "wlroots - NAME"; closing it removes the output.
    if (!message(outer_, {"[title=\"^wlroots - " + name + "$\"]", "kill"})) {
        return false;
    }
    bool gone = false;
    waitHandlingEvents(
        [&] {
            const std::optional<std::vector<Output>> now = listOutputs(inner_);
            gone = now && std::none_of(now->begin(), now->end(),
                                       [&](const Output& output) { return output.name == name; });
            // A listing that failed is no proof that the output is gone. It ends the wait only
            // when the inner sway has ended, and gone is then false.
            return gone || (!now && ended(inner_));
        },
        std::chrono::seconds(30));
    return gone;
}

// Searches the whole tree for a node with exactly this name, stopping at the first match. A failed
// request is parsed as "{}" or discarded, so it reads as "no such window" and the caller can poll
// again.
bool SwaySession::windowTitled(const Instance& instance, const std::string& title) {
    const nlohmann::json tree = nlohmann::json::parse(
        request(instance, platform::SwayIpc::Message::getTree, "").payload.value_or("{}"), nullptr, false);
    // A lambda can't refer to itself by name, so it is passed in as self to recurse.
    const auto find = [&](const auto& self, const nlohmann::json& node) -> bool {
        // A node's name may be null in sway's tree, so its type is checked before it is read as a
        // string.
        if (node.is_object() && node.value("name", nlohmann::json()).is_string() &&
            node["name"].get<std::string>() == title) {
            return true;
        }
        for (const char* key : {"nodes", "floating_nodes"}) {
            if (node.is_object() && node.contains(key) && node[key].is_array()) {
                for (const nlohmann::json& child : node[key]) {
                    if (self(self, child)) {
                        return true;
                    }
                }
            }
        }
        return false;
    };
    return find(find, tree);
}

// Empty when sway has no windows and also when it did not answer with a tree.
std::vector<SwaySession::Window> SwaySession::windows() const {
    std::vector<Window> found;
    const nlohmann::json tree = nlohmann::json::parse(
        request(inner_, platform::SwayIpc::Message::getTree, "").payload.value_or("{}"), nullptr, false);
    if (tree.is_object()) {
        collectWindows(tree, found);
    }
    return found;
}

// One entry per window, so a process with two windows appears twice.
std::vector<long> SwaySession::windowPids() const {
    std::vector<long> pids;
    for (const Window& window : windows()) {
        pids.push_back(window.pid);
    }
    return pids;
}

// Starts the client as the test's own user with the test's environment, not as the session's user.
// The command must have at least the program's name. Returns -1 when it did not start; otherwise
// the process is kept in clients_, which the destructor stops before sway.
qint64 SwaySession::startClient(const std::vector<std::string>& command) {
    auto client = std::make_unique<QProcess>();
    QStringList arguments = argumentsOf(command);
    client->setProgram(arguments.takeFirst());
    client->setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WAYLAND_DISPLAY", QString::fromStdString(waylandSocket()));
    // Without DISPLAY a toolkit can't fall back to an X server when Wayland fails.
    environment.remove("DISPLAY");
    client->setProcessEnvironment(environment);
    const QString log = SessionUser::path(inner_.runtime / "client.log");
    client->setStandardOutputFile(log, QIODevice::Append);
    client->setStandardErrorFile(log, QIODevice::Append);
    client->start();
    if (!client->waitForStarted()) {
        return -1;
    }
    const qint64 pid = client->processId();
    clients_.push_back(std::move(client));
    return pid;
}

// Has grim write the picture to its standard output ("-"), so no file has to be shared between
// users. Without an output name grim captures all outputs together. A timeout of 20 seconds, a
// crash or a nonzero exit code gives a null image.
QImage SwaySession::screenshot(const std::string& output) const {
    std::vector<std::string> command{"grim", "-t", "ppm"};
    if (!output.empty()) {
        command.insert(command.end(), {"-o", output});
    }
    command.push_back("-");
    const auto grim = user_.process(argumentsOf(command), environment());
    grim->start();
    if (!grim->waitForFinished(20000) || grim->exitStatus() != QProcess::NormalExit ||
        grim->exitCode() != 0) {
        return {};
    }
    return QImage::fromData(grim->readAllStandardOutput(), "PPM");
}

// Changes the environment of the whole test process. It must run before the Qt application is
// created, since Qt reads QT_QPA_PLATFORM and connects to the display at that point.
void enterWaylandSession(const std::string& waylandSocket) {
    ::setenv("WAYLAND_DISPLAY", waylandSocket.c_str(), 1);
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    ::unsetenv("DISPLAY");
}

} // namespace test_support
