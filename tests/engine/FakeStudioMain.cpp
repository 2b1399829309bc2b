// A stand-in for the studio: appends "started <arguments>" to $HOME/fake-studio.log, then waits.
// SIGTERM appends "terminated" and ends it with status 0.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int logFd = -1;

void append(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(logFd, text.data(), text.size());
}

void onTerminate(int) {
    static const char line[] = "terminated\n";
    [[maybe_unused]] const ssize_t written = ::write(logFd, line, sizeof line - 1);
    ::_exit(0);
}

} // namespace

int main(int argc, char** argv) {
    const char* home = std::getenv("HOME");
    if (!home) {
        return 1;
    }
    logFd = ::open((std::string(home) + "/fake-studio.log").c_str(),
                   O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0) {
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    std::string line = "started";
    for (int i = 1; i < argc; ++i) {
        line += " ";
        line += argv[i];
    }
    append(line);
    // Ends by itself when the engine goes away, as the real studio does.
    pid_t parent = ::getppid();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--parent-pid") {
            parent = static_cast<pid_t>(std::atol(argv[i + 1]));
        }
    }
    // Waits on the parent's process descriptor, which becomes readable when the parent ends.
    const int parentFd = parent > 1 ? static_cast<int>(::syscall(SYS_pidfd_open, parent, 0)) : -1;
    if (parentFd >= 0) {
        pollfd watch{parentFd, POLLIN, 0};
        while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(parentFd);
    }
    return 0;
}
