// Feeds arbitrary bytes to the zip pack validation, with the import's limits and with tight ones.
// Seeds: build-fuzz/bin/fuzz_zip_pack_seeds <corpus folder> writes a few small packs to start from.
// Run: fuzz_zip_pack <corpus folder> -dict=fuzz/themes/zip.dict -max_total_time=600
#include "shared/themes/ZipPackArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const app_locale::BundleAndValidationStrings texts =
        app_locale::makeBundleAndValidationStrings(AppLanguage::en);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ZipPackArchive passed;
    if (!ZipPackArchive::validate(bytes, kPackMaxUncompressedBytes, kPackMaxEntries, texts, &passed)) {
        // What passes keeps its promises: every entry's local header and name lie before the directory.
        for (const ZipPackEntry& entry : passed.entries) {
            if (entry.name.empty() || entry.name.front() == '/' ||
                entry.localHeaderOffset + 30 > passed.centralDirectoryOffset ||
                passed.centralDirectoryOffset > size) {
                std::abort();
            }
        }
    }
    (void)ZipPackArchive::validate(bytes, 4096, 3, texts);
    return 0;
}
