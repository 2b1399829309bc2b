#include "shared/kit/CrashReport.h"
#include "shared/kit/CrashReporter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
        report->toSentryStorePayload("fuzz");
        if (!CrashReport::decode(report->encoded())) {
            std::abort();
        }
    }
    return 0;
}
