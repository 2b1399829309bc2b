#pragma once

#include "platform/WorkQueue.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kit's logger. Every entry is sanitized, then goes to the system log, to a ring of the last
// 200 lines and, on the logger's own writer thread, to a log file that keeps one ".old" generation.
// Lines read "[<UTC time>] [<LEVEL>] [<file>:<line>] <message>".
//
// Thread rules: log, its static forms, recentLogs and flushNow may be called from any thread.
// Sanitizing, the system-log write and the ring happen on the caller's thread; all file work
// happens on the writer thread, in the order the lines were logged.
class AppLogger {
public:
    enum class Level { debug = 1, info, warning, error, fault };
    static std::string_view rawValue(Level level);
    // Exactly "DEBUG", "INFO", "WARN", "ERROR" or "FAULT".
    static std::optional<Level> levelFromRawValue(std::string_view text);

    // The process's logger, made on first use from the kit's configuration: the file is the
    // application's name in lower case with spaces as "-" plus ".log", in Orvanta::logsDirectoryURL().
    static AppLogger& shared();
    // That file name for an application name ("My App" gives "my-app.log").
    static std::string logFileName(std::string_view appName);

    // Creates the folder (0700), opens (and if too large rotates) the file, waiting for the writer
    // thread, then queues the start-up banner when asked to.
    AppLogger(std::filesystem::path logDirectory, std::string fileName, std::string subsystem,
              std::string category, std::int64_t maxLogSizeBytes, bool logStartupBanner);
    // Lines still queued are dropped.
    ~AppLogger();
    AppLogger(const AppLogger&) = delete;
    AppLogger& operator=(const AppLogger&) = delete;

    // Returns at once; the file write happens later on the writer thread. The static forms log on
    // the shared logger from the caller's source location.
    void log(Level level, std::string_view message, std::string_view file, int line);

    static void debug(std::string_view message, const char* file = __builtin_FILE(),
                      int line = __builtin_LINE());
    static void info(std::string_view message, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE());
    static void warning(std::string_view message, const char* file = __builtin_FILE(),
                        int line = __builtin_LINE());
    static void error(std::string_view message, const char* file = __builtin_FILE(),
                      int line = __builtin_LINE());

    // The last `max` lines of the ring, oldest first.
    std::vector<std::string> recentLogs(std::size_t max) const;
    std::string recentLogsFormatted(std::size_t max) const;

    const std::filesystem::path& logFileURLOnDisk() const { return logFileURL_; }
    const std::filesystem::path& logDirectoryURLOnDisk() const { return logDirectory_; }

    // Writes every line queued before the call and synchronizes the file to disk. From the writer
    // thread itself it synchronizes at once.
    void flushNow();

    // "[" time "] [" level "] [" last path component of file ":" line "] ".
    static std::string linePrefix(std::chrono::system_clock::time_point time, Level level,
                                  std::string_view file, int line);

    static constexpr std::size_t maxRecentCount = 200;

private:
    void openLogFile();
    void writeLogLine(const std::string& line);
    void rotateLogFile();
    void closeFile();
    void syncFile();
    void writeStartupBanner();
    void enqueue(std::string line);

    std::filesystem::path logDirectory_;
    std::filesystem::path logFileURL_;
    std::filesystem::path oldLogFileURL_;
    std::int64_t maxLogSizeBytes_;
    std::string subsystem_;
    std::string category_;

    // Writer-thread state.
    int fd_ = -1;
    std::int64_t currentFileBytes_ = 0;

    mutable std::mutex ringLock_;
    std::deque<std::string> inMemoryLogs_;

    // The lines' writer, which owns the writer-thread state above.
    platform::WorkQueue writer_{"Logger"};
};
