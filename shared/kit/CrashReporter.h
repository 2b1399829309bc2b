#pragma once

#include "shared/kit/CrashReport.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The crash reporter: the user's opt-in switch (off until the user turns it on), a store of reports
// ("crash_<ID>.json", mode 0600, in the private folder "crash_reports" of the kit's support folder;
// at most 14 days old, at most nine kept before a new one is written), the capture of fatal signals
// and uncaught exceptions, and the upload of stored reports to the crash service's store endpoint.
//
// Threads: every member may be called from any thread unless it says otherwise. The fatal-signal
// handler runs on a 128 KiB alternate stack of the thread that installed it (other threads use their
// own stack) and uses only async-signal-safe calls and memory prepared beforehand.
class CrashReporter {
public:
    static constexpr std::size_t maxStoredReports = 10;
    static constexpr std::chrono::seconds maxReportAge{14 * 24 * 3600};
    static constexpr std::size_t maxReportsPerLaunch = 5;
    static constexpr std::string_view rawReportFileName = "signal_crash.raw";

    // Made once, on first use.
    static CrashReporter& shared();

    // The switch, stored under the configuration's defaultsPrefix + "CrashReportingEnabled" in the
    // standard user defaults; the configuration's default while the user has not chosen. Switching
    // off cancels an upload under way and deletes every stored report and the raw report.
    bool isReportingEnabled() const;
    void setReportingEnabled(bool enabled);

    // The reports folder. It is made (mode 0700) only where a report can be stored: when the raw
    // report path is armed and when a report is recorded, so with reporting off there is none.
    std::filesystem::path reportsDirectoryURL() const;
    // Deletes the raw report and every ".json" file of the reports folder.
    void purgeLocalReports();
    // Takes the DSN from the configuration, else from Info.json's "SentryDSN" (empty counts as none),
    // and arms or clears the raw report path by the switch.
    void reloadConfiguration();
    std::optional<std::string> currentDSN() const;
    void configureForTesting(std::optional<std::string> dsn);

    // Builds, sanitizes and stores one report when reporting is on. Missing image values take those
    // of the running executable. `callStack` is caller-first.
    void recordCrash(std::string exceptionName, std::string reason, std::vector<std::string> callStack,
                     std::map<std::string, std::string> tags,
                     std::optional<std::string> binaryUUID = std::nullopt,
                     std::optional<std::string> imageLoadAddress = std::nullopt,
                     std::optional<std::uint64_t> imageSize = std::nullopt,
                     std::optional<std::string> executablePath = std::nullopt);
    // Deletes unreadable, undecodable and stale reports, then all but the nine newest. Returns how many
    // it tried to delete.
    std::size_t enforceQuota();
    // This installation's random identifier (defaultsPrefix + "TelemetryInstanceUUID"), made at first use.
    static std::string resolveOrCreateInstanceUUID();

    // --- Capture ---

    // The running executable as mapped: the address of its ELF header, the span from there to the end
    // of its code, its GNU build id (lower-case hex) and its path.
    struct MainImageInfo {
        std::optional<std::uint64_t> loadAddress;
        std::uint64_t textSize = 0;
        std::optional<std::string> imageUUID;
        std::optional<std::string> imagePath;
    };
    static MainImageInfo readMainImageInfo();

    // Installs the uncaught-exception hook (std::set_terminate) and, outside test mode, the alternate
    // stack and the handlers of SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGTRAP. Main thread, once.
    void installCrashHandlers();
    // Points the signal handler at the raw report, or at nothing; the change is one atomic store.
    void armRawSignalPath(bool enabled);
    // Turns a raw report left by a fatal signal into a stored report and deletes it. True when a
    // report was recorded.
    bool ingestRawSignalCrashIfPresent();
    // What a raw report holds, in the form it is recorded with (frames caller-first).
    struct RawSignalCrash {
        std::string exceptionName;
        std::string reason;
        std::vector<std::string> callStack;
        std::map<std::string, std::string> tags;
        std::optional<std::string> imageLoadAddress;
    };
    // None unless the text is valid UTF-8 and its first non-blank line is a "SIG=" line.
    static std::optional<RawSignalCrash> parseRawSignalReport(std::string_view text);

    // The handler's pieces, for tests. Frames are innermost-first here, as captured.
    static std::size_t captureSignalFrames(const void* context, std::uint64_t* buffer, std::size_t capacity);
    static void writeRawSignalCrash(int fd, int sig, std::uint64_t loadAddress, const std::uint64_t* frames,
                                    std::size_t count);
    // The name a raw report's signal number gets ("SIGSEGV (Segmentation Fault)", "SIGNAL 10").
    static std::string signalName(int sig);

    // --- Upload ---

    struct SentryDSNConfig {
        std::string endpointURL;
        std::string publicKey;
        std::string projectId;
        bool operator==(const SentryDSNConfig&) const = default;
    };
    // "https://<key>[:<secret>]@<host>[:<port>]/<path>/<project>" gives
    // "https://<host>[:<port>]/api/<project>/store/"; none without a key, host or project.
    static std::optional<SentryDSNConfig> parseSentryDSN(std::string_view dsn);

    // Once per process: installs the handlers, then uploads pending reports when reporting is on,
    // else deletes them.
    void start();
    bool isStarted() const { return isStarted_.load(); }
    // Marks the start done; true for the one caller that did it first.
    bool markStarted() { return !isStarted_.exchange(true); }
    // Ingests the raw report, applies the quota and sends at most five stored reports, one after the
    // other, on a thread of its own; each 2xx answer deletes its report. `completion` gets the number
    // sent: on the caller's thread when nothing is to be sent, otherwise on the upload's thread.
    void processPendingReports(std::function<void(int)> completion = {});

    // How long one report may take to be confirmed (10 s).
    std::chrono::milliseconds uploadWait{10000};

private:
    CrashReporter();
    // The probe pipe and the main-image values, prepared while the process is healthy.
    static void prepareCapture();
    // The main-image values last read with a value.
    static MainImageInfo mainImageValues();
    void cancelActiveUpload();
    void runUploadBatch(std::vector<std::filesystem::path> files, SentryDSNConfig dsn,
                        std::shared_ptr<std::atomic<bool>> cancelled, std::function<void(int)> completion);
    bool sendCrashReport(const CrashReport& report, const SentryDSNConfig& dsn,
                         const std::shared_ptr<std::atomic<bool>>& cancelled) const;

    mutable std::mutex lock_; // guards sentryDSN_ and activeUpload_
    std::optional<std::string> sentryDSN_;
    std::shared_ptr<std::atomic<bool>> activeUpload_;
    std::atomic<bool> isStarted_{false};
};
