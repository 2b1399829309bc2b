/*
 * Keeps a pond as one JSON file: loads it, repairs its values, upgrades old versions and falls
 * back to a starter pond. loadPond drives this: it reads the file, passes the text to decode, runs
 * migrate on an older version and writes the result back when allowed. Loaded and starter fish
 * both go through applyValueRules, so they obey the same limits. A pond that can't be used is
 * copied to a backup before a starter replaces it. PondFileLock is separate: loadPond does not
 * take it, so a caller that needs exclusive use acquires it and holds it meanwhile.
 */
#include "shared/scene/KoiPondFile.h"

#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unicode/ubrk.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <vector>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace KoiPondFile {

namespace {

using json = nlohmann::json;

// Fits in a 32-bit int, so the casts to int after the limiting keep the value.
constexpr double kCountCap = 1'000'000'000;

// NaN is caught first because std::clamp would hand it back, and casting it to an integer is
// undefined.
double clampNumber(double x, double lo, double hi) {
    return std::isnan(x) ? lo : std::clamp(x, lo, hi);
}

// A JSON number cut toward zero and limited; nullopt when the value is not a number.
std::optional<long long> cutNumber(const json& value, double lo, double hi) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    // With limits 1 and 999, 3.9 gives 3, 0.5 gives 1 and 5000 gives 999. The limiting comes
    // before the cast, since a double outside the integer's range can't be cast with a defined
    // result.
    const double x = std::trunc(value.get<double>());
    return static_cast<long long>(clampNumber(x, lo, hi));
}

bool isAbsent(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null();
}

// An infinity takes the fallback, not the nearer limit: an infinite size of a fish becomes 0.4,
// while 50 becomes 2.15.
float limitFloat(float x, float lo, float hi, float fallback) {
    return std::isfinite(x) ? std::clamp(x, lo, hi) : fallback;
}

struct Failure {
    std::string message;
};

// The id and the seven numbers are required. A wrong type in parentId, isLocked or
// preferredScreenSlot fails the fish, while a missing or null one leaves the field unset.
std::optional<KoiSavedFish> decodeFish(const json& in, double now, std::string& error) {
    if (!in.is_object()) {
        error = "Fish is not an object";
        return std::nullopt;
    }
    KoiSavedFish fish;
    auto id = in.find("id");
    if (id == in.end() || !id->is_string()) {
        error = "Missing fish id";
        return std::nullopt;
    }
    fish.id = id->get<std::string>();
    if (fish.id.empty()) {
        error = "Empty fish id";
        return std::nullopt;
    }
    // Unlike the other optional fields, a name of the wrong type is passed over and does not fail
    // the fish.
    auto name = in.find("customName");
    if (name != in.end() && name->is_string()) {
        fish.customName = name->get<std::string>();
    }
    auto number = [&](const char* key) -> std::optional<double> {
        auto it = in.find(key);
        if (it == in.end() || !it->is_number()) {
            error = std::string("Missing or invalid ") + key;
            return std::nullopt;
        }
        return it->get<double>();
    };
    // All seven are read before the check and each failure overwrites error, so the message names
    // the last bad one: with generation and trust both missing it speaks of trust.
    auto generation = number("generation");
    auto variant = number("signedVariant");
    auto size = number("sizeScale");
    auto potential = number("geneticMax");
    auto meals = number("mealsEaten");
    auto trust = number("trust");
    auto born = number("bornAt");
    if (!generation || !variant || !size || !potential || !meals || !trust || !born) {
        return std::nullopt;
    }
    fish.generation = static_cast<int>(clampNumber(std::trunc(*generation), 1, 9999));
    // Numbers beyond the float range are limited like any other value, not turned into infinities.
    auto single = [](double x) { return static_cast<float>(std::clamp(x, -1e30, 1e30)); };
    fish.signedVariant = single(*variant);
    fish.sizeScale = single(*size);
    fish.geneticMax = single(*potential);
    fish.mealsEaten = single(*meals);
    fish.trust = single(*trust);
    fish.bornAt = *born;
    if (!isAbsent(in, "parentId")) {
        const json& p = in.at("parentId");
        if (!p.is_string()) {
            error = "Invalid parentId";
            return std::nullopt;
        }
        fish.parentId = p.get<std::string>();
    }
    if (!isAbsent(in, "isLocked")) {
        const json& l = in.at("isLocked");
        if (!l.is_boolean()) {
            error = "Invalid isLocked";
            return std::nullopt;
        }
        fish.isLocked = l.get<bool>();
    }
    if (!isAbsent(in, "preferredScreenSlot")) {
        // This wide range only makes the cast to int possible; applyValueRules then narrows it to
        // 0 to 16, so -5 becomes -1 and then 0, and 20 becomes 16.
        auto slot = cutNumber(in.at("preferredScreenSlot"), -1, 1000);
        if (!slot) {
            error = "Invalid preferredScreenSlot";
            return std::nullopt;
        }
        fish.preferredScreenSlot = static_cast<int>(*slot);
    }
    applyValueRules(fish, now);
    return fish;
}

// The first bytes of a pond file that is too large, at most the cap; none when it can't be read.
std::optional<std::string> headOf(const std::filesystem::path& path) {
    std::optional<platform::OpenedFile> opened = platform::openFileSafely(path);
    if (!opened) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(opened->size, maxPondFileBytes)),
                      '\0');
    if (!platform::readExactly(*opened, 0, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    return bytes;
}

// Locked fish come first, then a lead of more than 2 meals decides, then size. This can run in a
// circle: with meals 4, 2, 0 and sizes 0.5, 0.6, 0.7, the first beats the third on meals, the
// third beats the second on size, and the second beats the first on size.
bool moreDeserving(const KoiSavedFish& a, const KoiSavedFish& b) {
    const bool la = a.isLocked.value_or(false), lb = b.isLocked.value_or(false);
    if (la != lb) {
        return la;
    }
    if (std::fabs(a.mealsEaten - b.mealsEaten) > 2) {
        return a.mealsEaten > b.mealsEaten;
    }
    return a.sizeScale > b.sizeScale;
}

} // namespace

int speciesCode(float signedVariant) {
    if (!std::isfinite(signedVariant)) {
        return 1;
    }
    // The small addition lets a value just under a whole number count as that number: -2.9995
    // gives 3. Below 1 gives 1, and 9 gives 7.
    const float c = std::floor(std::fabs(signedVariant) + 0.001f);
    return static_cast<int>(std::clamp(c, 1.0f, 7.0f));
}

namespace {

// Counts characters as a reader sees them, so a letter with its combining marks is one. The text
// goes to UTF-16 for the ICU iterator and the kept part comes back as UTF-8. When ICU fails, the
// first count bytes are returned instead.
std::string cutToCharacterCount(std::string_view text, std::size_t count) {
    if (text.size() <= count) {
        // Every character takes at least one byte.
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Without a buffer this call only measures, so the overflow error is the expected result.
    // Ill-formed bytes are counted as U+FFFD.
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                         &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::string(text.substr(0, count));
    }
    std::vector<UChar> wide(static_cast<std::size_t>(length) + 1);
    // ICU functions return at once when handed a failing status, so the overflow from measuring
    // must be cleared before the real conversion.
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide.data(), length + 1, &length, text.data(), static_cast<int32_t>(text.size()),
                         0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        return std::string(text.substr(0, count));
    }
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", wide.data(), length, &status);
    if (U_FAILURE(status)) {
        return std::string(text.substr(0, count));
    }
    int32_t end = ubrk_first(it);
    std::size_t seen = 0;
    while (seen < count) {
        int32_t next = ubrk_next(it);
        // The text has fewer characters than count and is kept whole, as with 20 two-byte letters
        // against a count of 32.
        if (next == UBRK_DONE) {
            end = length;
            break;
        }
        end = next;
        ++seen;
    }
    ubrk_close(it);
    std::string out;
    int32_t bytes = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &bytes, wide.data(), end, &status);
    out.resize(static_cast<std::size_t>(bytes));
    status = U_ZERO_ERROR;
    // The buffer holds exactly the measured bytes, with no room for a terminator as ICU sees it.
    // The status that reports this is a warning, and the text is complete.
    u_strToUTF8(out.data(), bytes, &bytes, wide.data(), end, &status);
    return U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING ? std::string(text.substr(0, count))
                                                                          : out;
}

// The longest prefix of valid UTF-8 `text` made of whole characters within `maxBytes`; of whole code
// points when its first character alone is longer.
std::string cutToBytes(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The iterator runs over the bytes of text in place, so text must outlive ut.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* it = U_SUCCESS(status) ? ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status) : nullptr;
    std::size_t end = 0;
    if (U_SUCCESS(status)) {
        ubrk_setUText(it, ut, &status);
    }
    if (U_SUCCESS(status)) {
        // Offsets of a UTF-8 UText are byte offsets.
        for (int32_t next = ubrk_next(it); next != UBRK_DONE && static_cast<std::size_t>(next) <= maxBytes;
             next = ubrk_next(it)) {
            end = static_cast<std::size_t>(next);
        }
    }
    ubrk_close(it);
    utext_close(ut);
    // No boundary fitted, or ICU failed. Continuation bytes have the form 10xxxxxx, so stepping
    // back over them ends on the start of a code point: with four-byte code points and a limit of
    // 6, end goes 6, 5, 4 and one code point is kept.
    if (end == 0) {
        end = maxBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
    }
    return text.substr(0, end);
}

} // namespace

std::string cutToCharacters(std::string_view text, std::size_t count, std::size_t maxBytes) {
    // Both limits are needed: one character can consist of many code points, so a small count
    // alone does not bound the bytes. The result may therefore hold fewer than count characters.
    return cutToBytes(cutToCharacterCount(text, count), maxBytes);
}

// Brings every field the rules cover into its range in place; now stands in for an unusable birth
// time.
void applyValueRules(KoiSavedFish& fish, double now) {
    fish.id = cutToCharacters(fish.id, 96, maxIdBytes);
    fish.customName = cutToCharacters(fish.customName, 32, maxNameBytes);
    fish.generation = std::clamp(fish.generation, 1, 9999);
    // The variant becomes a whole species code that keeps its sign: -3.4 gives -3, -0.2 gives -1,
    // and 0 or NaN gives 1.
    const auto code = static_cast<float>(speciesCode(fish.signedVariant));
    fish.signedVariant = std::isfinite(fish.signedVariant) && fish.signedVariant < 0 ? -code : code;
    fish.sizeScale = limitFloat(fish.sizeScale, 0.26f, 2.15f, 0.4f);
    fish.geneticMax = limitFloat(fish.geneticMax, 0.66f, 2.15f, 1.25f);
    fish.mealsEaten = limitFloat(fish.mealsEaten, 0, 1'000'000, 0);
    fish.trust = limitFloat(fish.trust, 0, 1, 0.08f);
    if (fish.parentId) {
        fish.parentId = cutToCharacters(*fish.parentId, 96, maxIdBytes);
    }
    // Zero, negative and non-finite times become now; a time too far ahead is cut to the upper
    // limit.
    fish.bornAt =
        std::isfinite(fish.bornAt) && fish.bornAt > 0 ? std::min(fish.bornAt, 9'999'999'999.0) : now;
    if (fish.preferredScreenSlot) {
        fish.preferredScreenSlot = std::clamp(*fish.preferredScreenSlot, 0, 16);
    }
}

// Reads the whole pond or nothing: one bad fish fails the document. The error pointer may be null,
// and the message is then dropped.
std::optional<KoiPondSaveData> decode(std::string_view text, double now, std::string* error) {
    std::string why;
    auto fail = [&](std::string message) -> std::optional<KoiPondSaveData> {
        if (error) {
            *error = std::move(message);
        }
        return std::nullopt;
    };
    const json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) {
        return fail("Not valid JSON");
    }
    if (!root.is_object()) {
        return fail("Pond is not an object");
    }
    KoiPondSaveData data;
    // A missing or null version keeps the value a new KoiPondSaveData starts with; a present one
    // of another type fails. The counts below follow the same rule.
    if (!isAbsent(root, "version")) {
        auto version = cutNumber(root.at("version"), 1, 999);
        if (!version) {
            return fail("Invalid version");
        }
        data.version = static_cast<int>(*version);
    }
    if (!isAbsent(root, "pondCoins")) {
        auto coins = cutNumber(root.at("pondCoins"), 0, kCountCap);
        if (!coins) {
            return fail("Invalid pondCoins");
        }
        data.pondCoins = static_cast<int>(*coins);
    }
    for (const char* key : {"totalUserFeeds", "totalBirths"}) {
        if (isAbsent(root, key)) {
            continue;
        }
        auto n = cutNumber(root.at(key), 0, kCountCap);
        if (!n) {
            return fail(std::string("Invalid ") + key);
        }
        (std::string_view(key) == "totalBirths" ? data.totalBirths : data.totalUserFeeds) =
            static_cast<int>(*n);
    }
    auto fishes = root.find("fishes");
    if (fishes == root.end() || !fishes->is_array()) {
        return fail("Missing fishes");
    }
    // The reservation stops at 256, but longer lists still load, as the vector grows when needed.
    data.fishes.reserve(std::min<std::size_t>(fishes->size(), 256));
    for (const json& f : *fishes) {
        auto fish = decodeFish(f, now, why);
        if (!fish) {
            return fail(why);
        }
        data.fishes.push_back(std::move(*fish));
    }
    return data;
}

std::string encode(const KoiPondSaveData& data) {
    nlohmann::ordered_json root;
    root["version"] = data.version;
    // Unset optional values are left out, so that they are still unset after the next decode.
    if (data.pondCoins) {
        root["pondCoins"] = *data.pondCoins;
    }
    root["totalUserFeeds"] = data.totalUserFeeds;
    root["totalBirths"] = data.totalBirths;
    root["fishes"] = nlohmann::ordered_json::array();
    // The JSON writer turns NaN and infinities into null, which decodeFish refuses for a required
    // number, so one such value would spoil the pond. As 0 it stays readable, and applyValueRules
    // repairs it on load: a birth time of 0 becomes now.
    auto finite = [](double x) { return std::isfinite(x) ? x : 0.0; };
    for (const KoiSavedFish& f : data.fishes) {
        nlohmann::ordered_json o;
        o["id"] = f.id;
        o["customName"] = f.customName;
        o["generation"] = f.generation;
        o["signedVariant"] = finite(f.signedVariant);
        o["sizeScale"] = finite(f.sizeScale);
        o["geneticMax"] = finite(f.geneticMax);
        o["mealsEaten"] = finite(f.mealsEaten);
        o["trust"] = finite(f.trust);
        if (f.parentId) {
            o["parentId"] = *f.parentId;
        }
        o["bornAt"] = finite(f.bornAt);
        if (f.isLocked) {
            o["isLocked"] = *f.isLocked;
        }
        if (f.preferredScreenSlot) {
            o["preferredScreenSlot"] = *f.preferredScreenSlot;
        }
        root["fishes"].push_back(std::move(o));
    }
    // Writes compact text. Ill-formed UTF-8 in an id or name is replaced by U+FFFD; the default
    // handler would throw.
    return root.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Gives fish with codes 1 to 4 a new geneticMax by their rank in the pond and resizes them so that
// each keeps its share of growth.
void migrate(KoiPondSaveData& data) {
    // These point into data.fishes, so no fish may be added or removed while the ranking is in
    // use.
    std::vector<KoiSavedFish*> ranked;
    for (KoiSavedFish& f : data.fishes) {
        const int code = speciesCode(f.signedVariant);
        if (code >= 1 && code <= 4) {
            ranked.push_back(&f);
        }
    }
    // Insertion sort: the ranking is not a strict weak order, so no library sort is used on it.
    for (std::size_t i = 1; i < ranked.size(); ++i) {
        for (std::size_t j = i; j > 0 && moreDeserving(*ranked[j], *ranked[j - 1]); --j) {
            std::swap(ranked[j], ranked[j - 1]);
        }
    }
    const std::size_t n = ranked.size();
    const std::size_t top = n < 10 ? 1 : 2;
    for (std::size_t i = 0; i < n; ++i) {
        KoiSavedFish& f = *ranked[i];
        // Growth is the share of the way from 0.32 to the old potential, which counts as at least
        // 0.8. Size 0.8 with potential 1.28 gives 0.48 / 0.96 = 0.5.
        const float divisor = std::max(f.geneticMax, 0.8f) - 0.32f;
        float growth = divisor < 0.25f ? (f.sizeScale - 0.32f) * 4 : (f.sizeScale - 0.32f) / divisor;
        growth = std::clamp(growth, 0.0f, 1.0f);
        // The id's hash picks the place within the band, from 0 to 0.999, so the same id and rank
        // give the same potential on each run.
        const float r = static_cast<float>(fnv1a64(f.id) % 1000) / 1000.0f;
        float base = 0, spread = 0;
        // The rank as a share of the pond picks the band. With 10 fish, ranks 0 and 1 are the top,
        // 2 and 3 fall below 0.32, 4 to 6 below 0.68, and 7 to 9 take the last band. An empty
        // ranking never gets here, so n is not zero.
        const float x = static_cast<float>(i) / static_cast<float>(n);
        if (i < top) {
            base = 1.92f, spread = 0.14f;
        } else if (x < 0.32f) {
            base = 1.38f, spread = 0.25f;
        } else if (x < 0.68f) {
            base = 1.00f, spread = 0.28f;
        } else {
            base = 0.70f, spread = 0.22f;
        }
        f.geneticMax = base + spread * r;
        // Applies the old growth to the new potential: growth 0.5 for a top fish with r 0.25 gives
        // potential 1.92 + 0.035 = 1.955 and size 0.32 + 0.5 * 1.635 = 1.1375.
        f.sizeScale = std::max(0.3f, std::min(0.32f + growth * (f.geneticMax - 0.32f), f.geneticMax));
    }
    // Codes 5 and 7 were left out of the ranking and are held to ranges of their own; code 6
    // passes through unchanged.
    for (KoiSavedFish& f : data.fishes) {
        const int code = speciesCode(f.signedVariant);
        if (code == 7) {
            f.geneticMax = std::clamp(f.geneticMax, 1.78f, 2.12f);
        } else if (code == 5) {
            f.geneticMax = std::clamp(f.geneticMax, 0.68f, 0.96f);
            f.sizeScale = std::min(f.sizeScale, f.geneticMax);
        }
    }
    // Marks the pond as upgraded, so that once saved it is not ranked and resized again on the
    // next load.
    data.version = currentVersion;
}

KoiPondSaveData makeStarterPond(double now) {
    struct Seed {
        float variant, size, potential;
    };
    static constexpr std::array<Seed, 7> seeds{{{1, 0.44f, 1.94f},
                                                {2, 0.41f, 1.52f},
                                                {3, 0.39f, 1.38f},
                                                {4, 0.38f, 1.18f},
                                                {-1, 0.36f, 1.04f},
                                                {-3, 0.35f, 0.86f},
                                                {-2, 0.33f, 0.74f}}};
    KoiPondSaveData data;
    data.version = currentVersion;
    data.pondCoins = 120;
    // The last five digits of the whole seconds: 1700012345 gives 12345, and the first id is
    // koi_gen1_1_12345. The running number is what keeps the seven ids apart.
    const long long stamp = static_cast<long long>(std::trunc(now)) % 100000;
    for (std::size_t n = 0; n < seeds.size(); ++n) {
        KoiSavedFish f;
        f.id = "koi_gen1_" + std::to_string(n + 1) + "_" + std::to_string(stamp);
        f.generation = 1;
        f.signedVariant = seeds[n].variant;
        f.sizeScale = seeds[n].size;
        f.geneticMax = seeds[n].potential;
        f.mealsEaten = 0;
        f.trust = 0.08f;
        f.bornAt = now;
        f.isLocked = false;
        applyValueRules(f, now);
        data.fishes.push_back(std::move(f));
    }
    return data;
}

std::string fileName(std::string_view pondId, std::string_view suffix) {
    std::string name = "koi_pond_";
    for (char c : pondId) {
        // A slash would otherwise split the name into folders; "a/b" becomes koi_pond_a_b plus the
        // suffix.
        name += c == '/' ? '_' : c;
    }
    name += suffix;
    return name;
}

std::filesystem::path pondSaveDirectory() {
    return platform::supportDirectory();
}

std::filesystem::path pondSaveURL(std::string_view pondId) {
    return pondSaveDirectory() / fileName(pondId);
}

std::filesystem::path backupURL(std::string_view pondId) {
    return pondSaveDirectory() / fileName(pondId, ".corrupt_backup.json");
}

// False when the bytes pass the cap, with the target left untouched, or when the write fails.
bool writePondData(std::string_view bytes, const std::filesystem::path& target) {
    // The next load would take a longer file for damaged.
    return bytes.size() <= maxPondFileBytes && platform::writeFileAtomically(target, bytes);
}

bool backupDamagedPondFile(const std::filesystem::path& pondFile, std::string_view pondId) {
    // Only a regular file of the user is copied, and of a file past the cap only its first part: a
    // pipe, a device or a link in the pond's place is neither read nor replaced.
    platform::ReadResult read = platform::readFileSafely(pondFile, maxPondFileBytes);
    std::optional<std::string> bytes;
    if (read.ok()) {
        bytes = std::move(read.bytes);
    } else if (read.status == platform::ReadStatus::tooLarge) {
        bytes = headOf(pondFile);
    }
    // The backup name is fixed for each pond, so a newer backup replaces the older one. loadPond
    // overwrites the damaged file only when this succeeds.
    return bytes && writePondData(*bytes, backupURL(pondId));
}

// Always returns a pond to play with. allowWrite governs writes to the pond file itself; stale
// temporaries are swept and a damaged file is backed up either way.
KoiPondSaveData loadPond(std::string_view pondId, bool allowWrite, double now) {
    const std::filesystem::path file = pondSaveURL(pondId);
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link counts as existing and is
    // not taken for a pond yet to be created.
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    // Temporaries of a writer that was killed before it could rename them.
    platform::sweepStaleTemporaries(pondSaveDirectory());
    bool refusedForSize = false;
    if (existed) {
        platform::ReadResult read = platform::readFileSafely(file, maxPondFileBytes);
        if (read.status == platform::ReadStatus::tooLarge) {
            // Texts that were not bounded in bytes made it grow: its fish come back with them cut.
            refusedForSize = true;
            read = platform::readFileSafely(file, maxSalvagedPondFileBytes);
        }
        if (read.ok()) {
            if (auto data = decode(read.bytes, now)) {
                const bool old = data->version < currentVersion;
                // An old pond without fish is passed over and ends in the starter pond below, but
                // a current one may be empty and is returned as it is.
                if (!old || !data->fishes.empty()) {
                    if (old) {
                        migrate(*data);
                    }
                    // Saved only when the load changed something: an upgrade, or texts cut in an
                    // oversized file. If the result is still over the cap, writePondData refuses
                    // it and the old file stays, while the caller gets the loaded fish.
                    if (allowWrite && (old || refusedForSize)) {
                        writePondData(encode(*data), file);
                    }
                    return *data;
                }
            }
        }
    }
    // Reached when there is no file, when it can't be read or decoded, or when it is an old pond
    // without fish.
    KoiPondSaveData starter = makeStarterPond(now);
    if (existed) {
        // A file too large to read is kept as it is: its fish may still be got back from it.
        if (backupDamagedPondFile(file, pondId) && allowWrite && !refusedForSize) {
            writePondData(encode(starter), file);
        }
    } else if (allowWrite) {
        writePondData(encode(starter), file);
    }
    return starter;
}

double wallClockNow() {
    using namespace std::chrono;
    // Seconds since 1970 with their fraction, the scale that bornAt and the now parameters use.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

PondFileLock::~PondFileLock() {
    release();
}

// The source gives up its descriptor; otherwise its destructor would close it and drop the lock
// held here.
PondFileLock::PondFileLock(PondFileLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

PondFileLock& PondFileLock::operator=(PondFileLock&& other) noexcept {
    if (this != &other) {
        // A lock already held is let go first, or its descriptor would leak and keep that pond
        // locked.
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// Does not wait: when the lock is held elsewhere or the file can't be opened, the result holds no
// descriptor, and the caller must check for that.
PondFileLock PondFileLock::acquire(std::string_view pondId) {
    // Made in the pond's folder only when that is a real folder of the user, never through a link.
    const std::optional<platform::UniqueFd> folder = platform::openOwnDirectory(pondSaveDirectory());
    if (!folder) {
        return {};
    }
    const std::string name = fileName(pondId, ".lock");
    // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
    // lock on after its release here. O_NOFOLLOW refuses a link in the lock file's place.
    int fd = ::openat(folder->get(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return {};
    }
    // flock belongs to the opened file, not the process, so a second acquire for the same pond
    // fails within this process too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return {};
    }
    return PondFileLock(fd);
}

void PondFileLock::release() {
    // Closing the descriptor drops the lock; the lock file stays on disk for the next acquire.
    // Setting -1 makes a repeated release do nothing.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace KoiPondFile
