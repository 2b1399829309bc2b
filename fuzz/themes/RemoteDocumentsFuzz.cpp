// Feeds arbitrary bodies to the readers of the remote catalogue and update manifest, and writes back
// whatever reads.
// Run: fuzz_remote_documents <corpus folder> fuzz/themes/corpus-remote-documents -max_total_time=60
#include "shared/records/RemoteCatalogEntry.h"
#include "shared/themes/AppUpdateManifest.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (auto entries = decodeCatalogDocument(body)) {
        for (const RemoteCatalogEntry& entry : *entries) {
            nlohmann::ordered_json out;
            encodeRecord(entry, out);
            (void)out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        }
    }
    if (auto manifest = decodeManifestDocument(body)) {
        nlohmann::ordered_json out;
        encodeRecord(*manifest, out);
        (void)out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    return 0;
}
