#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace stagetest {

// An X server of the test's own (Xvfb, Mesa's OpenGL), so that windows of tests running beside it
// and monitor changes never meet. The display number is the one the server picks (-displayfd). With a
// framebuffer folder, the server keeps its screen in the file Xvfb_screen0 there (-fbdir).
class PrivateXServer {
public:
    explicit PrivateXServer(const std::string& screen = "1280x800x24",
                            const std::string& framebufferDir = {}) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // The server ends with the test, whatever way the test ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            std::vector<const char*> arguments = {"Xvfb",     "-displayfd",   fd.c_str(),  "-screen",
                                                  "0",        screen.c_str(), "-nolisten", "tcp",
                                                  "-noreset", "+extension",   "RANDR"};
            if (!framebufferDir.empty()) {
                arguments.push_back("-fbdir");
                arguments.push_back(framebufferDir.c_str());
            }
            arguments.push_back(nullptr);
            ::execvp("Xvfb", const_cast<char* const*>(arguments.data()));
            ::_exit(127);
        }
        ::close(fds[1]);
        char buffer[32] = {};
        std::size_t used = 0;
        while (used < sizeof buffer - 1) {
            const ssize_t n = ::read(fds[0], buffer + used, sizeof buffer - 1 - used);
            if (n <= 0) {
                break;
            }
            used += static_cast<std::size_t>(n);
            if (buffer[used - 1] == '\n') {
                break;
            }
        }
        ::close(fds[0]);
        const int number = std::atoi(buffer);
        if (used > 0 && number >= 0) {
            display_ = ":" + std::to_string(number);
        }
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Runs the event loop until the condition holds or the deadline passes; the condition's last answer.
inline bool waitUntil(const std::function<bool()>& condition, int deadlineMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > deadlineMs) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(2000);
    }
    return true;
}

// Runs a shell command on the display; its exit status (its output goes to the test's log).
inline int runOnDisplay(const std::string& display, const std::string& command) {
    const std::string line = "DISPLAY=" + display + " " + command + " 2>&1";
    return std::system(line.c_str());
}

} // namespace stagetest
