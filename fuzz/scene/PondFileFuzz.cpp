// Feeds arbitrary bytes to the pond file decoder. A decoded pond must hold every value inside its
// stored range, survive encoding and decoding unchanged, and migrate to finite values.
// Run: fuzz_pond_file <corpus folder> fuzz/scene/corpus/pond_file -max_total_time=60
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/scene/KoiPondFile.h"

namespace {

constexpr double kNow = 1'700'000'000;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkRanges(const KoiPondSaveData& pond) {
    check(pond.version >= 1 && pond.version <= 999);
    check(!pond.pondCoins || (*pond.pondCoins >= 0 && *pond.pondCoins <= 1'000'000'000));
    check(pond.totalUserFeeds >= 0 && pond.totalBirths >= 0);
    for (const KoiSavedFish& f : pond.fishes) {
        check(!f.id.empty() && f.generation >= 1 && f.generation <= 9999);
        check(std::fabs(f.signedVariant) >= 1 && std::fabs(f.signedVariant) <= 7);
        check(f.sizeScale >= 0.26f && f.sizeScale <= 2.15f);
        check(f.geneticMax >= 0.66f && f.geneticMax <= 2.15f);
        check(f.mealsEaten >= 0 && f.mealsEaten <= 1'000'000);
        check(f.trust >= 0 && f.trust <= 1);
        check(std::isfinite(f.bornAt) && f.bornAt > 0 && f.bornAt <= 9'999'999'999.0);
        check(!f.preferredScreenSlot || (*f.preferredScreenSlot >= 0 && *f.preferredScreenSlot <= 16));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto pond = KoiPondFile::decode(text, kNow);
    if (!pond) {
        return 0;
    }
    checkRanges(*pond);
    auto again = KoiPondFile::decode(KoiPondFile::encode(*pond), kNow);
    check(again.has_value() && *again == *pond);
    KoiPondFile::migrate(*pond);
    for (const KoiSavedFish& f : pond->fishes) {
        check(std::isfinite(f.sizeScale) && std::isfinite(f.geneticMax));
    }
    return 0;
}
