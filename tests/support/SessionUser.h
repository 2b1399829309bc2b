#pragma once

// The unprivileged user that runs a desktop session of the test's own, with its home and bus (sway
// and gnome-shell refuse root: as root the tests run everything as "nobody").

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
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

    // A process of the session's user, not yet started. It ends with the test's process, also one that
    // crashed, so that no compositor or bus of a test outlives it.
    std::unique_ptr<QProcess> process(const QStringList& command,
                                      const QProcessEnvironment& environment) const {
        auto process = std::make_unique<QProcess>();
        QStringList arguments = command;
        if (switches()) {
            // setpriv's change of user would clear a signal asked for before it.
            arguments = QStringList{"--reuid",        "65534",       "--regid", "65534",
                                    "--clear-groups", "--pdeathsig", "TERM",    "--"} +
                        command;
            process->setProgram("setpriv");
        } else {
            process->setProgram(arguments.takeFirst());
            process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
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

} // namespace test_support
