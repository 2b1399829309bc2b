/*
 * Decides which names, ids and pictures a theme may use, and turns hex text into colours. A
 * relative name first passes a check on its text alone, then a walk through the file system piece
 * by piece, so a resolved asset is a regular file under the theme's folder. Picture sizes come
 * from the file's own header where that settles the matter and from ThemeImageProbe otherwise. No
 * state is kept between calls, and failure shows as an empty optional, a false or a fallback
 * colour.
 */
#include "shared/themes/ThemeCartridge.h"

#include "platform/Text.h"
#include "shared/themes/ThemeImageProbe.h"
#include "shared/themes/ThemeText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Kind { missing, symlink, directory, regular, other };

// Uses lstat, so a link is reported as a link and not as what it points to. Any lstat failure, not
// just absence, counts as missing.
Kind kindOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return Kind::missing;
    }
    if (S_ISLNK(info.st_mode)) {
        return Kind::symlink;
    }
    if (S_ISDIR(info.st_mode)) {
        return Kind::directory;
    }
    if (S_ISREG(info.st_mode)) {
        return Kind::regular;
    }
    return Kind::other;
}

std::optional<std::string> realPath(const std::string& path) {
    // With a null buffer realpath allocates the result, so it is copied and then freed here.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        return std::nullopt;
    }
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// Empty pieces are kept so that isSafeRelativePath can refuse them: "a//b" gives "a", "", "b", and
// "a/" gives "a", "".
std::vector<std::string> splitKeepingEmpty(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Spelled out as ASCII ranges, so the locale has no say and bytes of multi-byte UTF-8 characters
// fail.
bool isIdCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// Each shifted byte is widened first, so a top byte of 0x80 or more cannot turn negative. Bytes 00
// 00 10 00 give 4096.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t littleEndian16(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8);
}

std::uint32_t littleEndian32(const std::uint8_t* p) {
    return littleEndian16(p) | (littleEndian16(p + 2) << 16);
}

// Reads up to `size` bytes at `offset`; the number read.
size_t readAt(int fd, off_t offset, std::uint8_t* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        // pread leaves the descriptor's position alone, so header and directory entries can be
        // read in any order. A short read goes round again for the rest.
        const ssize_t n = ::pread(fd, out + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file and real errors both stop the loop; callers notice by comparing the count
        // with the size they asked for.
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    return got;
}

// Sizes that the platform reader does not report as the picture will decode: the canvas of a GIF
// (for a canvas much larger than its first frame the reader gives the frame's size) and PNG pictures
// inside an icon file (the reader gives the directory's sizes, which say nothing about them).
bool declaredSizeExceeds(int fd, const std::uint8_t* header, size_t got, std::int64_t limit) {
    // The canvas width and height follow the six signature bytes as 16-bit little-endian numbers,
    // hence the ten bytes needed. Bytes 00 10 mean 4096.
    if (got >= 10 && (std::equal(header, header + 6, "GIF87a") || std::equal(header, header + 6, "GIF89a"))) {
        return littleEndian16(header + 6) > limit || littleEndian16(header + 8) > limit;
    }
    const bool icon = got >= 6 && littleEndian16(header) == 0 &&
                      (littleEndian16(header + 2) == 1 || littleEndian16(header + 2) == 2);
    if (!icon) {
        return false;
    }
    // Bounds the work to eight entries, whatever the count field claims.
    const std::uint32_t count = std::min<std::uint32_t>(littleEndian16(header + 4), 8);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t entry[16];
        // Entries of 16 bytes follow a 6-byte header, so entry 2 starts at 6 + 32 = 38.
        if (readAt(fd, 6 + 16 * static_cast<off_t>(i), entry, sizeof entry) != sizeof entry) {
            return false;
        }
        std::uint8_t picture[24];
        // The last four bytes of an entry hold the picture's offset in the file. A picture without
        // a PNG header is passed over here.
        if (readAt(fd, static_cast<off_t>(littleEndian32(entry + 12)), picture, sizeof picture) ==
                sizeof picture &&
            hasPNGHeader(picture) &&
            (bigEndian32(picture + 16) > limit || bigEndian32(picture + 20) > limit)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Looks at the text only, never at the disk. "images/bg.jpg" passes; "/bg.jpg", "a/../b" and "a/"
// do not. A NUL is refused because c_str() would end the path there.
bool ThemeCartridge::isSafeRelativePath(const std::optional<std::string>& path) {
    if (!path || path->empty()) {
        return false;
    }
    const std::string& p = *path;
    if (p.front() == '/' || p.front() == '~' || p.find('\\') != std::string::npos ||
        p.find('\0') != std::string::npos) {
        return false;
    }
    for (const std::string& piece : splitKeepingEmpty(p, '/')) {
        if (piece.empty() || piece == "." || piece == "..") {
            return false;
        }
    }
    return true;
}

// Returns the trimmed id, which callers must use in place of their input, since it becomes a
// folder name during import.
std::optional<std::string> ThemeCartridge::isValidThemeId(std::string_view id) {
    const std::string trimmed = ThemeText::trimmed(id);
    if (trimmed.empty() || trimmed == "." || trimmed == ".." || trimmed.find('/') != std::string::npos ||
        trimmed.find('\\') != std::string::npos || trimmed.find("..") != std::string::npos) {
        return std::nullopt;
    }
    // The length is in bytes. The first character must be a letter or digit, so an id never names
    // a hidden folder.
    if (trimmed.size() > 80 || !isIdCharacter(trimmed.front()) || trimmed.front() == '.' ||
        trimmed.front() == '_' || trimmed.front() == '-') {
        return std::nullopt;
    }
    for (char c : trimmed) {
        if (!isIdCharacter(c)) {
            return std::nullopt;
        }
    }
    return trimmed;
}

std::optional<std::filesystem::path> ThemeCartridge::resolveThemeAsset(const std::optional<std::string>& name,
                                                                       const std::filesystem::path& folder) {
    if (!isSafeRelativePath(name)) {
        return std::nullopt;
    }
    // A trailing "/" or "/." would make lstat follow a linked folder.
    std::string folderPath = folder.native();
    // "/t/moon/./" shrinks to "/t/moon/.", "/t/moon/" and then "/t/moon". The size test keeps a
    // lone "/".
    while (folderPath.size() > 1 && (folderPath.back() == '/' || folderPath.ends_with("/."))) {
        folderPath.pop_back();
    }
    if (folderPath.empty() || kindOf(folderPath) != Kind::directory) {
        return std::nullopt;
    }
    const std::optional<std::string> root = realPath(folderPath);
    if (!root) {
        return std::nullopt;
    }
    // The closing slash makes the later prefix test match whole folder names: "/t/moon/" does not
    // match "/t/moonlight/bg.jpg".
    const std::string rootPath = root->ends_with('/') ? *root : *root + "/";

    const std::vector<std::string> components = splitKeepingEmpty(*name, '/');
    std::string walked = *root;
    for (size_t i = 0; i < components.size(); ++i) {
        walked += (walked.ends_with('/') ? "" : "/") + components[i];
        const Kind kind = kindOf(walked);
        const bool last = i + 1 == components.size();
        // Each piece before the last must be a real folder and the last a regular file. A link is
        // neither, so one anywhere below the root is refused.
        if (kind != (last ? Kind::regular : Kind::directory)) {
            return std::nullopt;
        }
    }

    const std::optional<std::string> candidate = realPath(folderPath + "/" + *name);
    // Both sides are normalised, so a name composed in one and decomposed in the other still
    // matches.
    if (!candidate || !ThemeText::nfc(*candidate).starts_with(ThemeText::nfc(rootPath))) {
        return std::nullopt;
    }
    if (kindOf(*candidate) != Kind::regular) {
        return std::nullopt;
    }
    return std::filesystem::path(*candidate);
}

// Asks for 24 bytes because callers go on to read the width at byte 16 and the height at byte 20.
bool hasPNGHeader(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr std::uint8_t ihdr[4] = {0x49, 0x48, 0x44, 0x52};
    return bytes.size() >= 24 && std::equal(signature, signature + 8, bytes.begin()) &&
           std::equal(ihdr, ihdr + 4, bytes.begin() + 12);
}

// The header is tried first and the probe second. True means a side above the limit, or a PNG that
// declares a side of zero; a file the probe cannot read gives false.
bool ThemeCartridge::imageExceedsLimit(const std::filesystem::path& file, int limit) {
    const auto tooLarge = [limit](std::int64_t side) { return side > limit; };

    // O_NONBLOCK keeps the open from waiting on a pipe with no writer. The type is then checked on
    // the open descriptor, so it is that of the file actually read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return false;
    }
    if (fd >= 0) {
        std::uint8_t header[24];
        const size_t got = readAt(fd, 0, header, sizeof header);
        bool refused = false;
        if (got == sizeof header && hasPNGHeader(header)) {
            const std::uint32_t width = bigEndian32(header + 16);
            const std::uint32_t height = bigEndian32(header + 20);
            refused = width == 0 || height == 0 || tooLarge(width) || tooLarge(height);
        } else {
            refused = declaredSizeExceeds(fd, header, got, limit);
        }
        ::close(fd);
        if (refused) {
            return true;
        }
    }

    const std::optional<ThemeImageProbe> probe = ThemeImageProbe::read(file, 8);
    if (!probe) {
        return false;
    }
    if (tooLarge(probe->container.width) || tooLarge(probe->container.height)) {
        return true;
    }
    for (const ThemeImageProbe::Size& size : probe->images) {
        if (tooLarge(size.width) || tooLarge(size.height)) {
            return true;
        }
    }
    return false;
}

// "#3ce8ff" gives the bytes 60, 232, 255 and so about 0.235, 0.91, 1.0. Short forms such as "#fff"
// take the fallback.
ThemeRGB parseHexColor(std::string_view text, ThemeRGB fallback) {
    std::string t = ThemeText::trimmed(text);
    if (t.starts_with('#')) {
        t.erase(0, 1);
    }
    const std::optional<std::string> rgb = t.size() == 6 ? platform::hexDecode(t) : std::nullopt;
    if (!rgb) {
        return fallback;
    }
    // Through unsigned char, since a signed char would turn 0xff into -1.
    auto channel = [&](int i) { return static_cast<float>(static_cast<unsigned char>((*rgb)[i])) / 255.0f; };
    return {channel(0), channel(1), channel(2)};
}

std::vector<ThemeRGB> themeColorsFromHexList(const std::vector<std::string>& texts) {
    std::vector<ThemeRGB> colors;
    colors.reserve(texts.size());
    for (const std::string& text : texts) {
        // An unreadable entry becomes white instead of being dropped, so the colours keep their
        // positions.
        colors.push_back(parseHexColor(text, {1, 1, 1}));
    }
    return colors;
}
