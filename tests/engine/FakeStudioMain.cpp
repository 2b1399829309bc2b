// A stand-in for the studio: appends "started <arguments>" to $HOME/fake-studio.log, then waits.
// SIGTERM appends "terminated" and ends it with status 0.
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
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
    while (parent > 1 && ::kill(parent, 0) == 0) {
        ::usleep(100000);
    }
    return 0;
}
