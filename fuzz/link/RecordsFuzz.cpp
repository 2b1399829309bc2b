// Decoding of the link's records from outside JSON; whatever decodes must survive a round trip.
// Seeds: fuzz/link/corpus/records.
#include "shared/link/StudioIPCCommand.h"
#include "shared/link/StudioStateSnapshot.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (std::optional<StudioIPCCommand> command = decodeStudioIPCCommand(text)) {
        std::optional<std::string> again = encodeStudioIPCCommand(*command);
        if (!again || decodeStudioIPCCommand(*again) != command) {
            std::abort();
        }
    }
    if (std::optional<StudioStateSnapshot> snapshot = decodeStudioStateSnapshot(text)) {
        std::optional<std::string> again = encodeStudioStateSnapshot(*snapshot);
        if (!again || decodeStudioStateSnapshot(*again) != snapshot) {
            std::abort();
        }
    }
    return 0;
}
