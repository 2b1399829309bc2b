#pragma once

// What reaches the screen of an Xvfb started with -fbdir: the server keeps its screen in the file
// DIR/Xvfb_screen0, an XWD picture, and draws into it as any display would be drawn. That is the
// picture a compositing manager painted, unlike GetImage on the root, which composes the windows
// afresh and shows what no compositor drew.

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The variable through which a test program's private display names its framebuffer file.
inline constexpr const char* kXvfbFramebufferVariable = "NIMBREL_TEST_XVFB_FRAMEBUFFER";

namespace xwd_detail {

// The fields of the XWD header (25 big-endian 32-bit words), in file order.
enum Field {
    headerSize,
    fileVersion,
    pixmapFormat,
    pixmapDepth,
    pixmapWidth,
    pixmapHeight,
    xOffset,
    byteOrder,
    bitmapUnit,
    bitmapBitOrder,
    bitmapPad,
    bitsPerPixel,
    bytesPerLine,
    visualClass,
    redMask,
    greenMask,
    blueMask,
    bitsPerRgb,
    colormapEntries,
    colorCount,
    fieldCount = 25
};

inline std::uint32_t bigEndian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The 8-bit value of the channel `mask` selects in `pixel`.
inline int channel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    const std::uint32_t top = mask >> shift;
    const std::uint32_t value = (pixel & mask) >> shift;
    return static_cast<int>(value * 255u / top);
}

} // namespace xwd_detail

// The picture of an XWD file of a true-colour screen (ZPixmap, 32 bits a pixel); none when the file
// can't be read or is of another kind.
inline std::optional<QImage> readXwd(const std::filesystem::path& file) {
    using namespace xwd_detail;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < fieldCount * 4) {
        return std::nullopt;
    }
    std::uint32_t header[fieldCount];
    for (int i = 0; i < fieldCount; ++i) {
        header[i] = bigEndian(bytes.data() + 4 * i);
    }
    const std::uint64_t width = header[pixmapWidth];
    const std::uint64_t height = header[pixmapHeight];
    const std::uint64_t stride = header[bytesPerLine];
    const std::uint64_t start = std::uint64_t{header[headerSize]} + std::uint64_t{header[colorCount]} * 12;
    constexpr std::uint32_t zPixmap = 2;
    if (header[fileVersion] != 7 || header[pixmapFormat] != zPixmap || header[bitsPerPixel] != 32 ||
        width == 0 || height == 0 || width > 16384 || height > 16384 || stride < width * 4 ||
        start + stride * height > bytes.size()) {
        return std::nullopt;
    }
    const bool mostSignificantFirst = header[byteOrder] != 0;
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    for (std::uint64_t y = 0; y < height; ++y) {
        const unsigned char* row = bytes.data() + start + y * stride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (std::uint64_t x = 0; x < width; ++x) {
            const unsigned char* p = row + 4 * x;
            const std::uint32_t pixel = mostSignificantFirst
                                            ? bigEndian(p)
                                            : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) |
                                                  (std::uint32_t{p[1]} << 8) | p[0];
            out[x] = qRgb(channel(pixel, header[redMask]), channel(pixel, header[greenMask]),
                          channel(pixel, header[blueMask]));
        }
    }
    return image;
}

// The framebuffer file of the test program's private display; empty when it has none.
inline std::filesystem::path xvfbFramebufferFile() {
    const char* value = std::getenv(kXvfbFramebufferVariable);
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

// What the private display's screen shows now, read from its framebuffer file; a null picture when
// there is none.
inline QImage screenFromFramebuffer() {
    const std::filesystem::path file = xvfbFramebufferFile();
    if (file.empty()) {
        return {};
    }
    return readXwd(file).value_or(QImage());
}

} // namespace test_support
