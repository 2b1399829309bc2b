#include "tests/support/SwaySession.h"

#include "tests/support/ProcessTestSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace test_support {

namespace fs = std::filesystem;

namespace {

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

// The lines of a sway whose outputs are windows of another: the outer's output at a fixed size, and
// no borders around the windows that are outputs.
constexpr const char* kNestedConfig = "output HEADLESS-1 resolution 1280x800\n"
                                      "default_border none\n"
                                      "default_floating_border none\n";

} // namespace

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
    outer_.runtime = user.folder("sway-outer-runtime");
    std::filesystem::create_directories(outer_.runtime);
    ::chmod(outer_.runtime.c_str(), 0700);
    failure_ = start(outer_, kNestedConfig, "headless", "");
    if (failure_.empty()) {
        failure_ = start(inner_, kNestedConfig + config, "wayland", outer_.waylandSocket);
    }
}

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
    return onPath("sway") && onPath("swaymsg");
}

std::string SwaySession::start(Instance& instance, const std::string& config, const std::string& backend,
                               const std::string& parentSocket) {
    const fs::path file = user_.home() / (instance.name + ".config");
    const fs::path log = user_.home() / (instance.name + ".log");
    std::ofstream(file) << "xwayland disable\n" << config;
    user_.handOver();
    QProcessEnvironment environment = user_.environment();
    environment.insert("XDG_RUNTIME_DIR", SessionUser::path(instance.runtime));
    environment.insert("WLR_BACKENDS", QString::fromStdString(backend));
    environment.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    environment.insert("WLR_RENDERER", "pixman");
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

std::optional<std::string> SwaySession::message(const Instance& instance,
                                                const std::vector<std::string>& arguments) {
    if (instance.ipcSocket.empty()) {
        return std::nullopt;
    }
    QProcess process;
    process.start("swaymsg",
                  QStringList{"-s", QString::fromStdString(instance.ipcSocket)} + argumentsOf(arguments));
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput().toStdString();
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
    waitFor(
        [&] {
            for (const std::string& name : outputs()) {
                if (std::find(before.begin(), before.end(), name) == before.end()) {
                    made = name;
                }
            }
            return made.has_value();
        },
        // A loaded machine's nested compositor can take a while to map the output's window.
        std::chrono::seconds(30));
    return made;
}

bool SwaySession::unplugOutput(const std::string& name) {
    // The Wayland backend names each output's window "wlroots - NAME"; closing it removes the output.
    if (!message(outer_, {"[title=\"^wlroots - " + name + "$\"]", "kill"})) {
        return false;
    }
    return waitFor(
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

qint64 SwaySession::startClient(const std::vector<std::string>& command) {
    auto client = std::make_unique<QProcess>();
    QStringList arguments = argumentsOf(command);
    client->setProgram(arguments.takeFirst());
    client->setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WAYLAND_DISPLAY", QString::fromStdString(waylandSocket()));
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

void enterWaylandSession(const std::string& waylandSocket) {
    ::setenv("WAYLAND_DISPLAY", waylandSocket.c_str(), 1);
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    ::unsetenv("DISPLAY");
}

} // namespace test_support
