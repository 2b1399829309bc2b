#include "shared/kit/CrashReport.h"
#include "shared/kit/CrashReporter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Any bytes as a raw crash report, and as a stored report: no crash, and a parsed raw report always
// names its signal in its reason.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto crash = CrashReporter::parseRawSignalReport(text)) {
        if (crash->reason.find(crash->exceptionName) == std::string::npos) {
            std::abort();
        }
    }
    if (const auto report = CrashReport::decode(text)) {
        // The build number is sent as decimal digits only, whatever the stored report says.
        const std::string release = report->toSentryStorePayload("fuzz")["release"].get<std::string>();
        const std::string build = release.substr(release.rfind('+') + 1);
        if (build.empty() || build.size() > 15 ||
            build.find_first_not_of("0123456789") != std::string::npos) {
            std::abort();
        }
        if (!CrashReport::decode(report->encoded())) {
            std::abort();
        }
    }
    return 0;
}
