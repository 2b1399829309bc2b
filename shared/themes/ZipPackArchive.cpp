/*
 * Checks a ZIP archive as raw bytes and lists its entries without unpacking anything. read takes a
 * regular file of limited size from disk and gives its bytes to validate, which runs one
 * Validation over them. That finds the end record, walks the central directory entry by entry and
 * compares each record with its local header. The directory's bounds must be set before the first
 * entry is checked, and names and sizes add up over the walk, so a Validation serves a single run.
 * Entries are handed out only after the whole archive has passed.
 */
#include "shared/themes/ZipPackArchive.h"

#include "platform/Files.h"
#include "platform/Text.h"

#include "platform/Text.h"

#include <cerrno>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint64_t kEndRecordSize = 22;
// The 22 bytes of the end record plus the longest comment its 16-bit length field can give: 22 +
// 65,535.
constexpr std::uint64_t kEndRecordSearchWindow = 65'557;
constexpr std::uint64_t kCentralHeaderSize = 46;
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint64_t kRatioCheckedAbove = 41'943'040; // 40 MB
constexpr std::uint64_t kMaxRatio = 400;
// A field with all bits set says that the real value stands in a ZIP64 structure.
constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr std::uint32_t kSaturated16 = 0xFFFF;
constexpr std::uint64_t kMegabyte = 1'048'576;

// Little-endian fields of the archive; callers check the bounds first.
struct Bytes {
    std::string_view data;

    std::uint8_t at(std::uint64_t i) const { return static_cast<std::uint8_t>(data[i]); }
    std::uint16_t u16(std::uint64_t i) const { return static_cast<std::uint16_t>(at(i) | (at(i + 1) << 8)); }
    std::uint32_t u32(std::uint64_t i) const { return u16(i) | (std::uint32_t{u16(i + 2)} << 16); }
    std::uint64_t u64(std::uint64_t i) const { return u32(i) | (std::uint64_t{u32(i + 4)} << 32); }
    std::uint64_t size() const { return data.size(); }
};

// Bytes from 0x80 up become two bytes: 0xE9 gives 0xC3 0xA9. Twice the input's size is therefore
// always enough room.
std::string latin1ToUtf8(std::string_view raw) {
    std::string out;
    out.reserve(raw.size() * 2);
    for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

bool hasDotDotComponent(std::string_view name) {
    std::string_view::size_type start = 0;
    while (true) {
        const auto end = name.find('/', start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (part == "..") {
            return true;
        }
        if (end == std::string_view::npos) {
            return false;
        }
        start = end + 1;
    }
}

// True when a name holds a control character (a line break, a tab, a terminal's escape, C0 or C1),
// a line or paragraph separator, or a direction override, embedding, isolate or mark (U+202E turns
// "photo\u202Egnp.js" into what reads as "photojs.png"): such a name would show as something else in
// a listing or a log.
bool hasControlCharacter(std::string_view name) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        const int8_t type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR ||
            u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL)) {
            return true;
        }
        i += U16_LENGTH(c);
    }
    return false;
}

// The name as a file system that ignores case and Unicode normalisation sees it, and as a reader sees
// it: case-folded, in NFC, without the characters that draw nothing (zero-width joiner and
// non-joiner, zero-width space, word joiner, variation selectors...). None when ICU can't say.
std::optional<std::string> caselessKey(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // Decomposing first lets composed and decomposed spellings fold alike: "É" becomes "E" plus an
    // accent, then "e" plus the accent, and NFC joins them to "é". A failure in either normalize
    // call stays in status, so one check after both is enough.
    icu::UnicodeString text = nfd->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size()))),
        status);
    text.foldCase();
    text = nfc->normalize(text, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    icu::UnicodeString shown;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (!u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
            shown.append(c);
        }
        i += U16_LENGTH(c);
    }
    std::string key;
    shown.toUTF8String(key);
    return key;
}

// The checks of one archive, in their order; the first failure decides the error.
class Validation {
public:
    Validation(std::string_view data, std::uint64_t maxTotal, std::int64_t maxEntries,
               const app_locale::BundleAndValidationStrings& texts)
        : bytes_{data}, maxTotal_(maxTotal), maxEntries_(maxEntries), texts_(texts) {}

    std::optional<ThemePackError> run(ZipPackArchive* passed);

private:
    struct CentralHeader {
        std::uint64_t compressed = 0;
        std::uint64_t uncompressed = 0;
        std::uint64_t localOffset = 0;
        std::uint64_t disk = 0;
        bool sawZip64 = false;
    };

    ThemePackError invalid() const { return zipSecurityError(texts_.errInvalidArchive, 422); }
    ThemePackError blocked() const { return zipSecurityError(texts_.errArchiveSecurityBlocked, 403); }
    ThemePackError tooLarge(std::uint64_t megabytes) const {
        return zipSecurityError(texts_.errArchiveTooLarge(static_cast<std::int64_t>(megabytes)), 413);
    }

    std::optional<std::uint64_t> findEndRecord() const;
    std::optional<ThemePackError> readZip64Block(std::uint64_t at, std::uint64_t size,
                                                 CentralHeader& h) const;
    std::optional<ThemePackError> checkEntry(std::uint64_t at, std::uint64_t& next, ZipPackEntry& entry);

    // False when `name` or a folder on its way differs from one already seen only by case, by Unicode
    // normalisation or by characters that draw nothing ("Lake/" and "lake/", "é" composed and
    // decomposed, "scene.js" with and without a zero-width joiner).
    bool claimName(std::string_view name);

    Bytes bytes_;
    std::uint64_t maxTotal_;
    std::int64_t maxEntries_;
    std::uint64_t compressedSum_ = 0;
    std::map<std::string, std::string, std::less<>> names_; // caseless key -> the name as written
    const app_locale::BundleAndValidationStrings& texts_;
    std::uint64_t cdOffset_ = 0;
    std::uint64_t cdEnd_ = 0;
    std::uint64_t sum_ = 0;
};

// Searches backwards from the last place an end record fits. The record's comment must reach
// exactly to the end of the data, so a signature that merely turns up inside a comment is passed
// over unless its length fits too. In 100 bytes with a 10-byte comment, the search starts at 78
// and stops at 68, where 100 - 68 - 22 is 10. Fewer than 22 bytes would make the start wrap; run
// rules that out first.
std::optional<std::uint64_t> Validation::findEndRecord() const {
    const std::uint64_t length = bytes_.size();
    const std::uint64_t lowest = length > kEndRecordSearchWindow - 1 ? length - kEndRecordSearchWindow : 0;
    for (std::uint64_t p = length - kEndRecordSize;; --p) {
        if (bytes_.u32(p) == kEndRecordSignature && bytes_.u16(p + 20) == length - p - kEndRecordSize) {
            return p;
        }
        if (p == lowest) {
            return std::nullopt;
        }
    }
}

// When header fields are saturated, the block supplies 8-byte values for just those fields, in a
// fixed order. If the uncompressed size and the offset are saturated, bytes 0-7 replace the first
// and bytes 8-15 the second, and the compressed size keeps its 32-bit value. A block too short for
// what it must supply is refused.
std::optional<ThemePackError> Validation::readZip64Block(std::uint64_t at, std::uint64_t size,
                                                         CentralHeader& h) const {
    h.sawZip64 = true;
    const bool saturated = h.uncompressed == kSaturated32 || h.compressed == kSaturated32 ||
                           h.localOffset == kSaturated32 || h.disk == kSaturated16;
    if (!saturated) {
        // Values the block repeats must agree with the header.
        const std::uint64_t expected[] = {h.uncompressed, h.compressed, h.localOffset};
        for (std::uint64_t i = 0; i < 3 && (i + 1) * 8 <= size; ++i) {
            if (bytes_.u64(at + i * 8) != expected[i]) {
                return blocked();
            }
        }
        return std::nullopt;
    }
    std::uint64_t used = 0;
    for (std::uint64_t* field : {&h.uncompressed, &h.compressed, &h.localOffset}) {
        if (*field != kSaturated32) {
            continue;
        }
        if (used + 8 > size) {
            return blocked();
        }
        *field = bytes_.u64(at + used);
        used += 8;
    }
    if (h.disk == kSaturated16) {
        if (used + 4 > size) {
            return blocked();
        }
        h.disk = bytes_.u32(at + used);
    }
    return std::nullopt;
}

// Claims each prefix in turn: "a/b/c.js" claims "a", "a/b" and "a/b/c.js". An identical spelling
// passes, because entries share folders, while "Lake/x" after "lake/y" meets the key "lake" under
// another spelling and fails. A name for which ICU gives no key is refused as well.
bool Validation::claimName(std::string_view name) {
    // The name itself (without a folder's closing "/") and every folder on its way.
    for (std::size_t cut = name.find('/');; cut = name.find('/', cut + 1)) {
        const std::string_view part = name.substr(0, cut == std::string_view::npos ? name.size() : cut);
        if (!part.empty()) {
            const std::optional<std::string> key = caselessKey(part);
            if (!key) {
                return false;
            }
            const auto [found, added] = names_.try_emplace(*key, part);
            if (!added && found->second != part) {
                return false;
            }
        }
        if (cut == std::string_view::npos || cut + 1 == name.size()) {
            return true;
        }
    }
}

std::optional<ThemePackError> Validation::checkEntry(std::uint64_t at, std::uint64_t& next,
                                                     ZipPackEntry& entry) {
    // The first comparison keeps the subtraction from wrapping. Once 46 bytes are known to be
    // there, the fixed fields below can be read without further checks.
    if (at > cdEnd_ || cdEnd_ - at < kCentralHeaderSize || bytes_.u32(at) != kCentralHeaderSignature) {
        return invalid();
    }
    const std::uint64_t nameLength = bytes_.u16(at + 28);
    const std::uint64_t extraLength = bytes_.u16(at + 30);
    const std::uint64_t commentLength = bytes_.u16(at + 32);
    const std::uint64_t nameAt = at + kCentralHeaderSize;
    next = nameAt + nameLength + extraLength + commentLength;
    if (nameLength == 0 || next > cdEnd_) {
        return invalid();
    }
    if ((bytes_.u16(at + 8) & 1) != 0) {
        return blocked();
    }

    CentralHeader h{bytes_.u32(at + 20), bytes_.u32(at + 24), bytes_.u32(at + 42), bytes_.u16(at + 34)};
    // Taken before the extra blocks are read, because readZip64Block overwrites saturated fields.
    // A saturated field without a ZIP64 block has no real value and is refused below.
    const bool saturatedField = h.uncompressed == kSaturated32 || h.compressed == kSaturated32 ||
                                h.localOffset == kSaturated32 || h.disk == kSaturated16;
    const std::uint64_t extraEnd = nameAt + nameLength + extraLength;
    // Each block is a 2-byte id, a 2-byte size and the data. The size check keeps block from
    // passing extraEnd, so the subtraction in the condition can't wrap; a rest of fewer than 4
    // bytes is ignored.
    for (std::uint64_t block = nameAt + nameLength; extraEnd - block >= 4;) {
        const std::uint64_t id = bytes_.u16(block);
        const std::uint64_t size = bytes_.u16(block + 2);
        if (block + 4 + size > extraEnd) {
            return invalid();
        }
        if (id == 0x0001) {
            if (auto error = readZip64Block(block + 4, size, h)) {
                return error;
            }
        }
        block += 4 + size;
    }
    if (saturatedField && !h.sawZip64) {
        return blocked();
    }
    if (h.disk != 0) {
        return invalid();
    }
    if (h.compressed > kPackArchiveMaxFileBytes) {
        return tooLarge(kPackArchiveMaxFileBytes / kMegabyte);
    }

    // A zero byte would end the name early in C functions, and a backslash separates folders on
    // some systems.
    const std::string_view raw = bytes_.data.substr(nameAt, nameLength);
    if (raw.find('\0') != std::string_view::npos || raw.find('\\') != std::string_view::npos) {
        return blocked();
    }
    // The bytes decide the encoding, not a flag in the header: what isn't valid UTF-8 is read as
    // Latin-1, which has a character for every byte.
    std::string name = platform::isValidUtf8(raw) ? std::string(raw) : latin1ToUtf8(raw);
    if (name.empty()) {
        return invalid();
    }
    // claimName stands last, since it records the name as well as checking it.
    if (name.front() == '/' || hasDotDotComponent(name) || hasControlCharacter(name) || !claimName(name)) {
        return blocked();
    }

    // The upper half of the external attributes holds the Unix mode if the archiver gave one.
    // 0x4000 is a folder, 0x8000 a regular file and 0 no type; others, such as a symbolic link
    // (0xA000), are refused.
    const std::uint32_t type = (bytes_.u32(at + 38) >> 16) & 0xF000;
    if (type != 0 && type != 0x4000 && type != 0x8000) {
        return blocked();
    }
    if (h.uncompressed != 0 && h.compressed == 0) {
        return blocked();
    }
    // The division drops the remainder: 50,000,000 bytes from 125,000 give 400 and pass, while
    // from 124,000 they give 403 and are refused.
    if (h.uncompressed > kRatioCheckedAbove &&
        (h.compressed == 0 || h.uncompressed / h.compressed > kMaxRatio)) {
        return blocked();
    }

    const std::uint64_t local = h.localOffset;
    if (local > cdOffset_ || cdOffset_ - local < kLocalHeaderSize ||
        bytes_.u32(local) != kLocalHeaderSignature) {
        return invalid();
    }
    // The local size may be 0, as it is when the sizes follow the data, or saturated if that flag
    // is set or the directory entry had a ZIP64 block. Any other value must match the directory:
    // with 1,200 there, a local 900 is refused.
    const std::uint32_t localUncompressed = bytes_.u32(local + 22);
    const bool sizesFollowData = (bytes_.u16(local + 6) & 0x0008) != 0;
    if (localUncompressed == kSaturated32 ? !(sizesFollowData || h.sawZip64)
                                          : localUncompressed != 0 && localUncompressed != h.uncompressed) {
        return blocked();
    }
    const std::uint64_t localNameLength = bytes_.u16(local + 26);
    if (local + kLocalHeaderSize + localNameLength > cdOffset_) {
        return invalid();
    }
    // Unpackers may go by either header, so both must give the same name byte for byte.
    if (localNameLength != nameLength || bytes_.data.substr(local + kLocalHeaderSize, nameLength) != raw) {
        return blocked();
    }

    // The first comparison keeps the sum from overflowing, as a ZIP64 size can come close to 2^64.
    // With 90 MB counted and a limit of 100 MB, an entry of 20 MB is refused and the error names
    // 100.
    if (h.uncompressed > std::numeric_limits<std::uint64_t>::max() - sum_ ||
        sum_ + h.uncompressed > maxTotal_) {
        return tooLarge(maxTotal_ / kMegabyte);
    }
    sum_ += h.uncompressed;
    compressedSum_ += h.compressed; // each at most the archive's size: no overflow

    entry.isFolder = type == 0x4000 || name.back() == '/';
    entry.name = std::move(name);
    entry.localHeaderOffset = local;
    entry.compressedSize = h.compressed;
    entry.uncompressedSize = h.uncompressed;
    return std::nullopt;
}

std::optional<ThemePackError> Validation::run(ZipPackArchive* passed) {
    // Also keeps a negative limit from turning into a huge one in the cast further down.
    if (maxEntries_ < 1) {
        return zipSecurityError(texts_.errInvalidArchive, 400);
    }
    if (bytes_.size() < kEndRecordSize || bytes_.size() > kPackArchiveMaxFileBytes) {
        return invalid();
    }
    const std::optional<std::uint64_t> end = findEndRecord();
    if (!end) {
        return invalid();
    }
    const std::uint64_t e = *end;
    // A ZIP64 locator is 20 bytes long and stands right before the end record. Archives that have
    // one are refused, though single entries may carry ZIP64 blocks.
    if (e >= 20 && bytes_.u32(e - 20) == kZip64LocatorSignature) {
        return blocked();
    }
    const std::uint64_t entriesHere = bytes_.u16(e + 8);
    const std::uint64_t totalEntries = bytes_.u16(e + 10);
    const std::uint64_t cdSize = bytes_.u32(e + 12);
    cdOffset_ = bytes_.u32(e + 16);
    if (entriesHere == kSaturated16 || totalEntries == kSaturated16 || cdSize == kSaturated32 ||
        cdOffset_ == kSaturated32) {
        return blocked();
    }
    if (bytes_.u16(e + 4) != 0 || bytes_.u16(e + 6) != 0 || entriesHere != totalEntries ||
        totalEntries == 0) {
        return invalid();
    }
    if (totalEntries > static_cast<std::uint64_t>(maxEntries_)) {
        return zipSecurityError(
            texts_.errArchiveTooManyFiles(static_cast<std::int64_t>(totalEntries), maxEntries_), 413);
    }
    // Both values come from 32-bit fields, so the 64-bit sum can't overflow. As the directory must
    // end at or before the end record, reads up to cdEnd_ stay inside the data.
    cdEnd_ = cdOffset_ + cdSize;
    if (cdEnd_ > e) {
        return invalid();
    }

    std::vector<ZipPackEntry> entries(totalEntries);
    std::uint64_t at = cdOffset_;
    for (ZipPackEntry& entry : entries) {
        std::uint64_t next = 0;
        if (auto error = checkEntry(at, next, entry)) {
            return error;
        }
        at = next;
    }
    // The counted records must fill the directory exactly; bytes left over would be something the
    // count doesn't cover.
    if (at != cdEnd_) {
        return invalid();
    }
    // The ratio check of one entry, on the whole archive too: many entries just under its threshold
    // add up to as much.
    if (sum_ > kRatioCheckedAbove && (compressedSum_ == 0 || sum_ / compressedSum_ > kMaxRatio)) {
        return blocked();
    }
    // Written only on success, so a refused archive leaves the caller's object as it was. The
    // bytes are not set here; read does that.
    if (passed) {
        passed->centralDirectoryOffset = cdOffset_;
        passed->entries = std::move(entries);
    }
    return std::nullopt;
}

} // namespace

std::optional<ThemePackError>
ZipPackArchive::validate(std::string_view bytes, std::uint64_t maxUncompressedBytes, std::int64_t maxEntries,
                         const app_locale::BundleAndValidationStrings& texts, ZipPackArchive* passed) {
    return Validation(bytes, maxUncompressedBytes, maxEntries, texts).run(passed);
}

ThemePackResult<ZipPackArchive> ZipPackArchive::read(const std::filesystem::path& archive,
                                                     std::uint64_t maxUncompressedBytes,
                                                     std::int64_t maxEntries,
                                                     const app_locale::BundleAndValidationStrings& texts) {
    if (maxEntries < 1) {
        return zipSecurityError(texts.errInvalidArchive, 400);
    }
    struct stat info {};
    if (::lstat(archive.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return zipSecurityError(texts.errInvalidArchive, 400);
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size < kEndRecordSize) {
        return zipSecurityError(texts.errInvalidArchive, 422);
    }
    if (size > kPackArchiveMaxFileBytes) {
        return zipSecurityError(texts.errArchiveTooLarge(kPackArchiveMaxFileBytes / kMegabyte), 413);
    }

    // Read without following a link and without blocking, as a regular file once more, so that nothing
    // swapped in since the check is read; an archive may come from anyone.
    errno = 0;
    platform::ReadResult file =
        platform::readFileSafely(archive, kPackArchiveMaxFileBytes, platform::FileOwner::anyone);
    switch (file.status) {
    case platform::ReadStatus::ok:
        break;
    case platform::ReadStatus::tooLarge:
        return zipSecurityError(texts.errInvalidArchive, 422);
    // errno was cleared before the read, so a value other than 0 dates from it; EIO is used when
    // there is none.
    case platform::ReadStatus::unreadable:
        return ThemePackError::posix(errno != 0 ? errno : EIO);
    default:
        return zipSecurityError(texts.errInvalidArchive, 400);
    }
    ZipPackArchive result;
    result.bytes = std::move(file.bytes);
    // validate looks at result.bytes and writes only the offset and the entries of result, so its
    // view stays valid. The offsets count from the start of these bytes, so the two belong
    // together.
    if (auto refused = validate(result.bytes, maxUncompressedBytes, maxEntries, texts, &result)) {
        return *std::move(refused);
    }
    return result;
}
