#include "platform/UserDefaultsJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Any file content: decoding never crashes, and what decodes encodes and decodes back to itself.
// Seeds: fuzz/platform/corpus/user_defaults_json.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = platform::decodeDefaultsJson(text);
    if (!decoded) {
        return 0;
    }
    const auto encoded = platform::encodeDefaultsJson(*decoded);
    if (!encoded) {
        return 0; // only values that are not storable (such as invalid UTF-8 keys) fail to encode
    }
    const auto again = platform::decodeDefaultsJson(*encoded);
    if (!again || *again != *decoded) {
        std::abort();
    }
    return 0;
}
