/*
 * Takes stored crash reports from disk to the crash service. On the caller's thread,
 * processPendingReports turns a raw signal report into a stored one, applies the quota, lists the
 * files and parses the DSN. A detached thread then decodes, sanitizes and sends the files one by
 * one, deleting each that was accepted or cannot be decoded. The batch, its requests and
 * activeUpload_ share one cancel flag, which lets the switch stop an upload from another thread;
 * lock_ guards activeUpload_.
 */
#include "platform/WorkQueue.h"
#include "shared/kit/CrashReporter.h"

#include "platform/Files.h"
#include "platform/URLSession.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/PrivacySanitizer.h"

#include <cctype>
#include <thread>
#include <unistd.h>

// Sending stored reports to the crash service's store endpoint.

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxReportBytes = 4 * 1024 * 1024;

// Empty text fails, so each check below also demands presence: a missing key, host or project is
// refused, and so is a colon with no port after it.
bool allOf(std::string_view text, bool (*allowed)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}

bool isHostCharacter(char c) {
    // Without the cast, a byte above 0x7f could reach isalnum as a negative value, which is
    // undefined behaviour.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

bool isTokenCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string sanitized(const std::string& text) {
    return text.empty() ? text : PrivacySanitizer::sanitizeCrashAndLogs(text, false);
}

} // namespace

// Works on views into `dsn` and copies only the accepted parts. After the scheme,
// "k1:s@h:9000/x/42/" gives key "k1", host "h", port "9000" and project "42"; the secret "s" is
// dropped.
std::optional<CrashReporter::SentryDSNConfig> CrashReporter::parseSentryDSN(std::string_view dsn) {
    const std::size_t schemeEnd = dsn.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) {
        return std::nullopt;
    }
    std::string_view rest = dsn.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::size_t pathStart = rest.find('/');
    const std::string_view authority = rest.substr(0, pathStart);
    // substr throws when its start lies past the end, so an address with no slash needs this
    // branch.
    std::string_view path = pathStart == std::string_view::npos ? std::string_view{} : rest.substr(pathStart);

    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view userInfo = authority.substr(0, at);
    const std::string_view publicKey = userInfo.substr(0, userInfo.find(':'));
    std::string_view hostPort = authority.substr(at + 1);
    std::string_view port;
    // A bracketed IPv6 host also contains colons; it ends as none, through either the port check
    // or the host check.
    if (const std::size_t colon = hostPort.rfind(':'); colon != std::string_view::npos) {
        port = hostPort.substr(colon + 1);
        hostPort = hostPort.substr(0, colon);
        // The digit and length checks must come before stoi: with at most five digits it sees
        // 99999 at the most and cannot throw.
        if (!allOf(port, isDigit) || port.size() > 5 || std::stoi(std::string(port)) > 65535) {
            return std::nullopt;
        }
    }
    // The key goes into a header and the host and project into the address: nothing else gets in.
    if (!allOf(publicKey, isTokenCharacter) || !allOf(hostPort, isHostCharacter)) {
        return std::nullopt;
    }
    while (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    // With no slash left, rfind gives npos and adding 1 wraps to 0, so the whole, empty path is
    // taken and refused below.
    const std::string_view projectId = path.substr(path.rfind('/') + 1);
    if (!allOf(projectId, isTokenCharacter)) {
        return std::nullopt;
    }
    SentryDSNConfig config;
    config.endpointURL = "https://" + std::string(hostPort) + (port.empty() ? "" : ":" + std::string(port)) +
                         "/api/" + std::string(projectId) + "/store/";
    config.publicKey = std::string(publicKey);
    config.projectId = std::string(projectId);
    return config;
}

void CrashReporter::start() {
    if (!markStarted()) {
        return;
    }
    // The handlers go in whatever the switch says, and before the pending reports are handled, so
    // a crash during that work can be caught too.
    installCrashHandlers();
    if (isReportingEnabled()) {
        processPendingReports();
    } else {
        purgeLocalReports();
    }
}

void CrashReporter::processPendingReports(std::function<void(int)> completion) {
    // Holds `completion` by reference, so it may be called only before `completion` is moved into
    // the thread below.
    const auto finish = [&completion] {
        if (completion) {
            completion(0);
        }
    };
    // Comes first so that a report made from the raw file counts towards the quota and appears in
    // the listing below.
    ingestRawSignalCrashIfPresent();
    enforceQuota();
    if (!isReportingEnabled()) {
        purgeLocalReports();
        return finish();
    }
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(reportsDirectoryURL(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".json") {
            files.push_back(it->path());
        }
    }
    const auto dsnText = currentDSN();
    const auto dsn = dsnText ? parseSentryDSN(*dsnText) : std::nullopt;
    if (files.empty() || !dsn) {
        return finish();
    }
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    {
        // A batch still running keeps going; the switch now cancels this one.
        std::lock_guard guard(lock_);
        activeUpload_ = cancelled;
    }
    // The thread owns its file list, DSN and flag. It may use `this` after the caller has returned
    // because shared() never deletes the reporter.
    std::thread([this, files = std::move(files), dsn = *dsn, cancelled,
                 completion = std::move(completion)]() mutable {
        platform::nameCurrentThread("CrashUpload");
        runUploadBatch(std::move(files), std::move(dsn), std::move(cancelled), std::move(completion));
    }).detach();
}

namespace {

// Passes every text of the report through the privacy sanitizer; the id is a checked UUID.
void sanitizeForUpload(CrashReport& report) {
    for (std::string* text :
         {&report.bundleIdentifier, &report.appVersion, &report.buildNumber, &report.osVersion,
          &report.architecture, &report.exceptionName, &report.reason}) {
        *text = sanitized(*text);
    }
    for (std::string& line : report.callStack) {
        line = sanitized(line);
    }
    // Map keys cannot be changed in place, so the map is rebuilt. Keys that become equal once
    // sanitized merge, and the last one in key order keeps its value.
    std::map<std::string, std::string> tags;
    for (const auto& [key, value] : report.tags) {
        tags[sanitized(key)] = sanitized(value);
    }
    report.tags = std::move(tags);
    for (std::optional<std::string>* text :
         {&report.instanceUUID, &report.binaryUUID, &report.imageLoadAddress, &report.executablePath}) {
        if (*text) {
            **text = sanitized(**text);
        }
    }
}

} // namespace

void CrashReporter::runUploadBatch(std::vector<fs::path> files, SentryDSNConfig dsn,
                                   std::shared_ptr<std::atomic<bool>> cancelled,
                                   std::function<void(int)> completion) {
    int sent = 0;
    // The limit counts files tried, not reports sent: of seven files, the first five in listing
    // order are tried and two stay on disk, even if some of the five fail.
    for (std::size_t i = 0; i < files.size() && i < maxReportsPerLaunch; ++i) {
        // Read again for each file, so switching off during a batch stops it before the next
        // report is read.
        if (!isReportingEnabled()) {
            purgeLocalReports();
            break;
        }
        const fs::path& file = files[i];
        const auto bytes = platform::readFileBytes(file, kMaxReportBytes);
        auto report = bytes ? CrashReport::decode(*bytes) : std::nullopt;
        if (!report) {
            ::unlink(file.c_str());
            continue;
        }
        // recordCrash stores an identifier only if one was already resolved, so it may be missing
        // here. The value goes into the sent copy, not back into the file.
        if (!report->instanceUUID || report->instanceUUID->empty() || *report->instanceUUID == "unknown") {
            report->instanceUUID = resolveOrCreateInstanceUUID();
        }
        // Every report is sanitized as it leaves, whatever the stored file holds: it may come from an
        // older version or have been changed on disk.
        sanitizeForUpload(*report);
        // A report that fails to send keeps its file for a later run, until its age or the quota
        // removes it.
        if (sendCrashReport(*report, dsn, cancelled)) {
            ::unlink(file.c_str());
            ++sent;
            AppLogger::shared().log(AppLogger::Level::info, "Crash report " + report->id + " sent to Sentry.",
                                    __FILE__, __LINE__);
        }
    }
    // Called without lock_ held, so the callback may use members that take the lock.
    if (completion) {
        completion(sent);
    }
    std::lock_guard guard(lock_);
    // A newer batch may have put its own flag here; clearing that one would leave the newer batch
    // beyond the reach of cancelActiveUpload.
    if (activeUpload_ == cancelled) {
        activeUpload_.reset();
    }
}

bool CrashReporter::sendCrashReport(const CrashReport& report, const SentryDSNConfig& dsn,
                                    const std::shared_ptr<std::atomic<bool>>& cancelled) const {
    std::string payload;
    // Invalid UTF-8 is replaced rather than thrown on. Anything still thrown counts as a failed
    // send, since an exception leaving the upload thread would end the process.
    try {
        payload =
            report.toSentryStorePayload().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (...) {
        return false;
    }
    std::string client;
    // Makes the name fit for a header value: "My App" becomes "my-app", and control characters are
    // dropped so a line break cannot split the header.
    for (char c : Orvanta::config().appName) {
        if (c == ' ') {
            client += '-';
        } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            client += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    platform::URLRequest request;
    request.url = dsn.endpointURL;
    request.postBody = std::move(payload);
    request.headers = {"Content-Type: application/json",
                       "X-Sentry-Auth: Sentry sentry_version=7, sentry_client=" + client +
                           "-native/1.0, sentry_key=" + dsn.publicKey};
    request.stallTimeout = uploadWait;
    request.totalTimeout = uploadWait;
    request.maxBodyBytes = 64 * 1024;
    request.certificateAuthorityFile = Orvanta::testCertificateAuthorityFile();
    // The same flag that activeUpload_ holds, so cancelActiveUpload reaches a request already
    // under way.
    request.cancelled = cancelled;
    return platform::fetch(request).isSuccess();
}
