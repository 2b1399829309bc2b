#include "shared/stage/AstcEncoder.h"
#include "platform/WorkQueue.h"

#include <astcenc.h>

#include <algorithm>
#include <pthread.h>

#include <thread>
#include <vector>

std::optional<std::string> encodeAstc4x4(const std::uint8_t* rgba, int width, int height) {
    if (rgba == nullptr || width < 1 || height < 1) {
        return std::nullopt;
    }
    astcenc_config config{};
    if (astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FAST, 0, &config) != ASTCENC_SUCCESS) {
        return std::nullopt;
    }
    const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    astcenc_context* context = nullptr;
    if (astcenc_context_alloc(&config, threads, &context) != ASTCENC_SUCCESS) {
        return std::nullopt;
    }
    void* slices[1] = {const_cast<std::uint8_t*>(rgba)};
    astcenc_image image{};
    image.dim_x = static_cast<unsigned>(width);
    image.dim_y = static_cast<unsigned>(height);
    image.dim_z = 1;
    image.data_type = ASTCENC_TYPE_U8;
    image.data = slices;
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    std::string blocks(static_cast<std::size_t>((width + 3) / 4) * ((height + 3) / 4) * 16, '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(blocks.data());

    std::vector<astcenc_error> results(threads, ASTCENC_SUCCESS);
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i) {
        workers.emplace_back([&, i] {
            platform::nameCurrentThread("nimbrel-astc");
            results[i] = astcenc_compress_image(context, &image, &swizzle, out, blocks.size(), i);
        });
    }
    results[0] = astcenc_compress_image(context, &image, &swizzle, out, blocks.size(), 0);
    for (std::thread& w : workers) {
        w.join();
    }
    astcenc_context_free(context);
    for (astcenc_error e : results) {
        if (e != ASTCENC_SUCCESS) {
            return std::nullopt;
        }
    }
    return blocks;
}
