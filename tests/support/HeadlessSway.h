#pragma once

// A headless sway of the test's own, and the unprivileged user that runs it and the programs inside
// its session (sway refuses root: as root the tests run everything as "nobody").

#include "tests/support/ProcessTestSupport.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace test_support {

// A home of its own for the session's user: HOME, the XDG folders and a private runtime folder,
// all owned by that user, in a folder every user can reach. Removed with the object.
class SessionUser {
public:
    SessionUser() {
        std::string pattern = "/tmp/nimbrel-session.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        root_ = pattern;
        ::chmod(root_.c_str(), 0755);
        for (const char* folder : {"home", "config", "data", "cache", "state", "runtime"}) {
            std::filesystem::create_directories(root_ / folder);
        }
        ::chmod((root_ / "runtime").c_str(), 0700);
    }
    ~SessionUser() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    SessionUser(const SessionUser&) = delete;
    SessionUser& operator=(const SessionUser&) = delete;

    // Whether the tests run as root, and so run the session as "nobody".
    static bool switches() { return ::geteuid() == 0; }

    // Gives everything below the root to the session's user; call after writing files there.
    void handOver() const {
        if (!switches()) {
            return;
        }
        ::chown(root_.c_str(), 65534, 65534);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
            ::lchown(entry.path().c_str(), 65534, 65534);
        }
    }

    std::filesystem::path folder(const char* name) const { return root_ / name; }
    std::filesystem::path home() const { return folder("home"); }
    std::filesystem::path runtime() const { return folder("runtime"); }

    // The session's environment: the user's folders, no bus, no display, the test's PATH.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment;
        environment.insert("PATH", QString::fromLocal8Bit(std::getenv("PATH")));
        environment.insert("LANG", "C.UTF-8");
        environment.insert("HOME", path(home()));
        environment.insert("XDG_CONFIG_HOME", path(folder("config")));
        environment.insert("XDG_DATA_HOME", path(folder("data")));
        environment.insert("XDG_CACHE_HOME", path(folder("cache")));
        environment.insert("XDG_STATE_HOME", path(folder("state")));
        environment.insert("XDG_RUNTIME_DIR", path(runtime()));
        return environment;
    }

    // A process of the session's user, not yet started.
    std::unique_ptr<QProcess> process(const QStringList& command,
                                      const QProcessEnvironment& environment) const {
        auto process = std::make_unique<QProcess>();
        QStringList arguments = command;
        if (switches()) {
            arguments = QStringList{"--reuid", "65534", "--regid", "65534", "--clear-groups", "--"} + command;
            process->setProgram("setpriv");
        } else {
            process->setProgram(arguments.takeFirst());
        }
        process->setArguments(arguments);
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(path(home()));
        return process;
    }

    static QString path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

private:
    std::filesystem::path root_;
};

// A session bus of the session's user (a bus only lets its own user in). Ends with the object.
class SessionUserBus {
public:
    explicit SessionUserBus(const SessionUser& user) {
        user.handOver();
        bus_ =
            user.process({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, user.environment());
        bus_->start();
        while (bus_->waitForReadyRead(10000) && !bus_->canReadLine()) {
        }
        address_ = QString::fromLocal8Bit(bus_->readLine()).trimmed();
    }
    ~SessionUserBus() {
        bus_->terminate();
        bus_->waitForFinished(5000);
    }
    SessionUserBus(const SessionUserBus&) = delete;
    SessionUserBus& operator=(const SessionUserBus&) = delete;

    // Empty when the bus did not start.
    const QString& address() const { return address_; }

private:
    std::unique_ptr<QProcess> bus_;
    QString address_;
};

// A headless sway run by the session's user with `config`, software rendering, no input devices and
// no Xwayland. Ends with the object.
class HeadlessSway {
public:
    HeadlessSway(const SessionUser& user, const std::string& config) : user_(user) {
        const std::filesystem::path file = user.home() / "sway.config";
        std::ofstream(file) << "xwayland disable\n" << config;
        user.handOver();
        QProcessEnvironment environment = user.environment();
        environment.insert("WLR_BACKENDS", "headless");
        environment.insert("WLR_LIBINPUT_NO_DEVICES", "1");
        environment.insert("WLR_RENDERER", "pixman");
        sway_ = user.process({"sway", "-c", SessionUser::path(file)}, environment);
        sway_->setStandardOutputFile(QProcess::nullDevice());
        sway_->setStandardErrorFile(SessionUser::path(user.home() / "sway.log"));
        sway_->start();
        sway_->waitForStarted();
        waitFor(
            [&] {
                std::error_code error;
                for (const auto& entry : std::filesystem::directory_iterator(user.runtime(), error)) {
                    const std::string name = entry.path().filename().string();
                    if (name.starts_with("sway-ipc.") && name.ends_with(".sock")) {
                        socket_ = entry.path().string();
                    }
                    if (name.starts_with("wayland-") && !name.ends_with(".lock")) {
                        display_ = name;
                    }
                }
                return !socket_.empty() && !display_.empty() && swaymsg({"-t", "get_version"}).has_value();
            },
            std::chrono::seconds(30));
    }
    ~HeadlessSway() {
        sway_->terminate();
        if (!sway_->waitForFinished(5000)) {
            sway_->kill();
            sway_->waitForFinished();
        }
    }
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;

    bool running() const { return !socket_.empty() && sway_->state() == QProcess::Running; }
    // What sway wrote, for a test's failure message.
    std::string log() const { return readFile(user_.home() / "sway.log"); }
    const std::string& socket() const { return socket_; }

    // The environment of a program in the session: the user's, with sway's socket and display.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = user_.environment();
        environment.insert("SWAYSOCK", QString::fromStdString(socket_));
        environment.insert("WAYLAND_DISPLAY", QString::fromStdString(display_));
        return environment;
    }

    // swaymsg's answer, or none when it fails.
    std::optional<std::string> swaymsg(const QStringList& arguments) const {
        QProcess process;
        process.start("swaymsg", QStringList{"--socket", QString::fromStdString(socket_)} + arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            return std::nullopt;
        }
        return process.readAllStandardOutput().toStdString();
    }

    // What the outputs show now, through grim; a null image when it fails.
    QImage screenshot() const {
        const auto grim = user_.process({"grim", "-t", "ppm", "-"}, environment());
        grim->start();
        if (!grim->waitForFinished(20000) || grim->exitCode() != 0) {
            return {};
        }
        return QImage::fromData(grim->readAllStandardOutput(), "PPM");
    }

private:
    const SessionUser& user_;
    std::unique_ptr<QProcess> sway_;
    std::string socket_;
    std::string display_;
};

} // namespace test_support
