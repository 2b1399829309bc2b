#include "shared/kit/AppLogger.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "shared/kit/AppBundle.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/PrivacySanitizer.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <paths.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <syslog.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

namespace {

constexpr std::int64_t sharedMaxLogSizeBytes = 1024 * 1024;

int syslogPriority(AppLogger::Level level) {
    switch (level) {
    case AppLogger::Level::debug:
        return LOG_DEBUG;
    case AppLogger::Level::info:
        return LOG_INFO;
    case AppLogger::Level::warning:
    case AppLogger::Level::error:
        return LOG_ERR;
    case AppLogger::Level::fault:
        return LOG_CRIT;
    }
    return LOG_INFO;
}

// Whether the system log's socket takes messages, asked once per process: without it syslog(3) would
// try to connect again for every line.
bool systemLogAvailable() {
    static const bool available = [] {
        for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
            const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                continue;
            }
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, _PATH_LOG, sizeof address.sun_path - 1);
            const bool connected =
                ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (connected) {
                return true;
            }
        }
        return false;
    }();
    return available;
}

std::string_view lastPathComponent(std::string_view file) {
    const auto slash = file.rfind('/');
    return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

constexpr const char* buildArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "i386";
#else
    return "unknown";
#endif
}

std::string systemVersion() {
    utsname name{};
    if (::uname(&name) != 0) {
        return "Linux";
    }
    return std::string(name.sysname) + " " + name.release;
}

int openForAppend(const std::filesystem::path& file, bool truncate) {
    return ::open(file.c_str(),
                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : 0), 0600);
}

} // namespace

std::string_view AppLogger::rawValue(Level level) {
    switch (level) {
    case Level::debug:
        return "DEBUG";
    case Level::info:
        return "INFO";
    case Level::warning:
        return "WARN";
    case Level::error:
        return "ERROR";
    case Level::fault:
        return "FAULT";
    }
    return "INFO";
}

std::optional<AppLogger::Level> AppLogger::levelFromRawValue(std::string_view text) {
    for (Level level : {Level::debug, Level::info, Level::warning, Level::error, Level::fault}) {
        if (rawValue(level) == text) {
            return level;
        }
    }
    return std::nullopt;
}

std::string AppLogger::logFileName(std::string_view appName) {
    auto lower =
        icu::UnicodeString::fromUTF8(icu::StringPiece(appName.data(), static_cast<int32_t>(appName.size())));
    lower.toLower(icu::Locale::getRoot());
    std::string name;
    lower.toUTF8String(name);
    for (char& c : name) {
        if (c == ' ') {
            c = '-';
        }
    }
    return name + ".log";
}

namespace {

// The shared log, once made: the platform's file notices (a settings file refused, and why) go to it.
std::atomic<AppLogger*> noticeLogger{nullptr};

void logFileNotice(std::string_view notice) {
    if (AppLogger* logger = noticeLogger.load(std::memory_order_acquire)) {
        logger->log(AppLogger::Level::warning, notice, __FILE__, __LINE__);
    }
}

} // namespace

AppLogger& AppLogger::shared() {
    // Made once and kept until the process ends.
    static AppLogger* const instance = [] {
        const OrvantaConfig config = Orvanta::config();
        // openlog keeps the pointer it is given: never destroyed, so exit-time lines still find it.
        static const std::string* const ident = new std::string(config.appName);
        // The connection is made here, once, not at the first line.
        ::openlog(ident->c_str(), LOG_PID | LOG_NDELAY, LOG_USER);
        auto* logger = new AppLogger(Orvanta::logsDirectoryURL(), logFileName(config.appName),
                                     config.bundleIdentifier, config.appName, sharedMaxLogSizeBytes, true);
        // Notices held from before the log existed come first.
        noticeLogger.store(logger, std::memory_order_release);
        platform::setFileNoticeLog(logFileNotice);
        return logger;
    }();
    return *instance;
}

AppLogger::AppLogger(std::filesystem::path logDirectory, std::string fileName, std::string subsystem,
                     std::string category, std::int64_t maxLogSizeBytes, bool logStartupBanner)
    : logDirectory_(std::move(logDirectory)), logFileURL_(logDirectory_ / fileName),
      oldLogFileURL_(logDirectory_ / (fileName + ".old")), maxLogSizeBytes_(maxLogSizeBytes),
      subsystem_(std::move(subsystem)), category_(std::move(category)) {
    platform::createPrivateDirectories(logDirectory_);
    // The writer thread does not run yet, so this is the first file work, finished before we return.
    openLogFile();
    if (logStartupBanner) {
        writeStartupBanner();
    }
}

AppLogger::~AppLogger() {
    // Lines already logged are written before the file closes.
    writer_.shutdown(platform::WorkQueue::Pending::run);
    closeFile();
}

std::string AppLogger::linePrefix(std::chrono::system_clock::time_point time, Level level,
                                  std::string_view file, int line) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string prefix;
    prefix.reserve(64);
    prefix += '[';
    prefix += stamp;
    prefix += "] [";
    prefix += rawValue(level);
    prefix += "] [";
    prefix += lastPathComponent(file);
    prefix += ':';
    prefix += std::to_string(line);
    prefix += "] ";
    return prefix;
}

void AppLogger::log(Level level, std::string_view message, std::string_view file, int line) {
    const std::string first = PrivacySanitizer::sanitize(message, false);
    const std::string safe = first.empty() ? first : PrivacySanitizer::sanitizeCrashAndLogs(first, false);
    const std::string prefix = linePrefix(std::chrono::system_clock::now(), level, file, line);

    const int priority = syslogPriority(level);
    if (systemLogAvailable() && (::setlogmask(0) & LOG_MASK(priority))) {
        ::syslog(priority, "%s", safe.c_str());
    }
    {
        std::lock_guard guard(ringLock_);
        inMemoryLogs_.push_back(prefix + first);
        while (inMemoryLogs_.size() > maxRecentCount) {
            inMemoryLogs_.pop_front();
        }
    }
    enqueue(prefix + safe);
}

void AppLogger::debug(std::string_view message, const char* file, int line) {
    shared().log(Level::debug, message, file, line);
}

void AppLogger::info(std::string_view message, const char* file, int line) {
    shared().log(Level::info, message, file, line);
}

void AppLogger::warning(std::string_view message, const char* file, int line) {
    shared().log(Level::warning, message, file, line);
}

void AppLogger::error(std::string_view message, const char* file, int line) {
    shared().log(Level::error, message, file, line);
}

std::vector<std::string> AppLogger::recentLogs(std::size_t max) const {
    std::lock_guard guard(ringLock_);
    const std::size_t count = std::min(max, inMemoryLogs_.size());
    return {inMemoryLogs_.end() - static_cast<std::ptrdiff_t>(count), inMemoryLogs_.end()};
}

std::string AppLogger::recentLogsFormatted(std::size_t max) const {
    std::string out;
    for (const auto& line : recentLogs(max)) {
        if (!out.empty()) {
            out += '\n';
        }
        out += line;
    }
    return out;
}

void AppLogger::flushNow() {
    writer_.runAndWait([this] { syncFile(); });
}

void AppLogger::enqueue(std::string line) {
    writer_.post([this, line = std::move(line)] { writeLogLine(line); });
}

void AppLogger::openLogFile() {
    struct stat info {};
    if (::stat(logFileURL_.c_str(), &info) == 0 && info.st_size > maxLogSizeBytes_) {
        ::unlink(oldLogFileURL_.c_str());
        ::rename(logFileURL_.c_str(), oldLogFileURL_.c_str());
        ::chmod(oldLogFileURL_.c_str(), 0600);
    }
    fd_ = openForAppend(logFileURL_, false);
    currentFileBytes_ = 0;
    if (fd_ < 0) {
        return;
    }
    ::fchmod(fd_, 0600);
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    currentFileBytes_ = end < 0 ? 0 : end;
}

void AppLogger::writeLogLine(const std::string& line) {
    if (fd_ < 0) {
        openLogFile();
        if (fd_ < 0) {
            return;
        }
    }
    std::string bytes = line;
    bytes += '\n';
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            closeFile();
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    currentFileBytes_ += static_cast<std::int64_t>(bytes.size());
    if (currentFileBytes_ > maxLogSizeBytes_) {
        rotateLogFile();
    }
}

void AppLogger::rotateLogFile() {
    closeFile();
    ::unlink(oldLogFileURL_.c_str());
    ::rename(logFileURL_.c_str(), oldLogFileURL_.c_str());
    ::chmod(oldLogFileURL_.c_str(), 0600);
    fd_ = openForAppend(logFileURL_, true);
    if (fd_ >= 0) {
        ::fchmod(fd_, 0600);
    }
    currentFileBytes_ = 0;
}

void AppLogger::closeFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void AppLogger::syncFile() {
    if (fd_ >= 0) {
        ::fdatasync(fd_);
    }
}

void AppLogger::writeStartupBanner() {
    const OrvantaConfig config = Orvanta::config();
    const AppBundle& bundle = AppBundle::main();
    const std::string version = bundle.infoString("CFBundleShortVersionString").value_or("1.0");
    const std::string build = bundle.infoString("CFBundleVersion").value_or("1");
    log(Level::info,
        "=== " + config.appName + " Started: v" + version + " (" + build + ") | " + systemVersion() + " | " +
            buildArchitecture() + " ===",
        __FILE__, __LINE__);
}
