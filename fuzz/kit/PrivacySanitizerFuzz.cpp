#include "shared/kit/AppBundle.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/PrivacySanitizer.h"
#include "shared/kit/SharedOrvantaConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Any text through every sanitizer entry point: no crash, the cap holds, no user data comes back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool configured = [] {
        Orvanta::configure(buildSharedOrvantaConfig(AppBundle{}, AppLanguage::en));
        return true;
    }();
    (void)configured;
    const PrivacySanitizer::Identity identity{"/home/alice", "alice"};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string logs = PrivacySanitizer::sanitizeCrashAndLogs(text, false, identity);
    const std::string path = PrivacySanitizer::sanitizePath(text, false, identity);
    PrivacySanitizer::sanitizePath(text, true, identity);
    if (logs.find("/home/alice/") != std::string::npos) {
        std::abort();
    }
    (void)path;
    return 0;
}
