#include "shared/stage/AstcEncoder.h"
#include "platform/WorkQueue.h"
#include "shared/stage/TextureCache.h"

#include <astcenc.h>

#include <algorithm>
#include <memory>
#include <pthread.h>

#include <thread>
#include <vector>

namespace {

struct ContextFree {
    void operator()(astcenc_context* context) const { astcenc_context_free(context); }
};

// Encodes one strip of rows with every thread of the context; the context is ready for the next
// strip after it.
bool encodeStrip(astcenc_context* context, unsigned threads, astcenc_image& image, std::uint8_t* out,
                 std::size_t outBytes) {
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    std::vector<astcenc_error> results(threads, ASTCENC_SUCCESS);
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i) {
        workers.emplace_back([&, i] {
            platform::nameCurrentThread("nimbrel-astc");
            results[i] = astcenc_compress_image(context, &image, &swizzle, out, outBytes, i);
        });
    }
    results[0] = astcenc_compress_image(context, &image, &swizzle, out, outBytes, 0);
    for (std::thread& w : workers) {
        w.join();
    }
    const bool reset = astcenc_compress_reset(context) == ASTCENC_SUCCESS;
    return reset &&
           std::all_of(results.begin(), results.end(), [](astcenc_error e) { return e == ASTCENC_SUCCESS; });
}

// The next smaller mip level of tightly packed RGBA8 pixels: each texel the mean of the 2 x 2 texels
// it covers (an odd last row or column is left out). Plain arithmetic: it runs on the cache's worker,
// which may still be busy while the application ends, when Qt's image scaling threads are gone.
std::vector<std::uint8_t> halvedLevel(const std::uint8_t* pixels, int width, int height) {
    const int w = std::max(1, width / 2);
    const int h = std::max(1, height / 2);
    std::vector<std::uint8_t> level(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
            for (int c = 0; c < 4; ++c) {
                const auto at = [&](int px, int py) {
                    return static_cast<int>(pixels[(static_cast<std::size_t>(py) * width + px) * 4 + c]);
                };
                level[(static_cast<std::size_t>(y) * w + x) * 4 + c] =
                    static_cast<std::uint8_t>((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
            }
        }
    }
    return level;
}

} // namespace

std::optional<std::string> encodeAstc4x4(const std::uint8_t* rgba, int width, int height,
                                         const EncodeProceed& proceed) {
    if (rgba == nullptr || width < 1 || height < 1) {
        return std::nullopt;
    }
    astcenc_config config{};
    if (astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FAST, 0, &config) != ASTCENC_SUCCESS) {
        return std::nullopt;
    }
    const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    astcenc_context* allocated = nullptr;
    if (astcenc_context_alloc(&config, threads, &allocated) != ASTCENC_SUCCESS) {
        return std::nullopt;
    }
    const std::unique_ptr<astcenc_context, ContextFree> context(allocated);
    const std::size_t rowBytes = static_cast<std::size_t>((width + 3) / 4) * 16;
    std::string blocks(rowBytes * static_cast<std::size_t>((height + 3) / 4), '\0');
    // Blocks never reach across a strip's edge: a strip of whole block rows encodes as it would in
    // the whole picture.
    for (int top = 0; top < height; top += kAstcStripRows) {
        if (proceed && !proceed()) {
            return std::nullopt;
        }
        const int rows = std::min(kAstcStripRows, height - top);
        void* slices[1] = {const_cast<std::uint8_t*>(rgba) + static_cast<std::size_t>(top) * width * 4};
        astcenc_image image{};
        image.dim_x = static_cast<unsigned>(width);
        image.dim_y = static_cast<unsigned>(rows);
        image.dim_z = 1;
        image.data_type = ASTCENC_TYPE_U8;
        image.data = slices;
        auto* out =
            reinterpret_cast<std::uint8_t*>(blocks.data()) + static_cast<std::size_t>(top / 4) * rowBytes;
        if (!encodeStrip(context.get(), threads, image, out,
                         static_cast<std::size_t>((rows + 3) / 4) * rowBytes)) {
            return std::nullopt;
        }
    }
    return blocks;
}

std::optional<std::string> astcCacheFile(const std::uint8_t* pixels, int width, int height,
                                         const EncodeProceed& proceed) {
    std::string file;
    std::vector<std::uint8_t> level;
    const int levels = TextureCache::mipLevelCount(width, height);
    for (int i = 0; i < levels; ++i) {
        if (i > 0) {
            if (proceed && !proceed()) {
                return std::nullopt;
            }
            level = halvedLevel(i == 1 ? pixels : level.data(), width, height);
            width = std::max(1, width / 2);
            height = std::max(1, height / 2);
        }
        std::optional<std::string> blocks =
            encodeAstc4x4(i == 0 ? pixels : level.data(), width, height, proceed);
        if (!blocks) {
            return std::nullopt;
        }
        file += TextureCache::astcHeader(width, height) + *blocks;
    }
    return file;
}
