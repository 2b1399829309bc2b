/*
 * Replaces the program's global new and delete and several file calls with counting versions, then
 * expects warmed-up scenes to run thousands of frames without touching either counter. A test
 * prepares its scene, steps it until buffers have reached their size, calls startCounting, runs
 * the measured loop and clears counting before any check that may allocate. A call is counted just
 * when the thread flag and the global switch are both on, so saves written by another thread stay
 * out of the result. The replacements serve the whole test program, so they must work outside the
 * measured loops too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <new>

#include "tests/scene/SceneTestSupport.h"

namespace {
std::atomic<long> allocations{0};
std::atomic<long> fileOperations{0};
// Read by operator new, which can run before main; a constant starting value makes it valid from
// the start.
std::atomic<bool> counting{false};
// Only the stepping thread counts: the pond writer's own work is not frame work.
thread_local bool steppingThread = false;

// The thread flag stays set once a test has started counting, so the global switch is what ends a
// measurement.
bool countingHere() {
    return steppingThread && counting.load(std::memory_order_relaxed);
}

// RTLD_NEXT finds the next definition after this one in the library search order. Calling open or
// rename by name from its own replacement would call the replacement again without end.
template <typename Function> Function nextSymbol(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

void noteFileOperation() {
    if (countingHere()) {
        fileOperations.fetch_add(1, std::memory_order_relaxed);
    }
}
} // namespace

// The calls that open, replace or flush a file, counted on the stepping thread and passed on to the C
// library.
extern "C" {
// The real function is looked up on the first call and kept in the static. The call is noted
// before it is passed on, so an open that fails counts too.
int open(const char* path, int flags, ...) {
    static const auto next = nextSymbol<int (*)(const char*, int, ...)>("open");
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    noteFileOperation();
    return next(path, flags, mode);
}
// A separate symbol from open, as is openat below; a file opened through either name would go
// uncounted if open alone were replaced.
int open64(const char* path, int flags, ...) {
    static const auto next = nextSymbol<int (*)(const char*, int, ...)>("open64");
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    noteFileOperation();
    return next(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
    static const auto next = nextSymbol<int (*)(int, const char*, int, ...)>("openat");
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    noteFileOperation();
    return next(dir, path, flags, mode);
}
// Counted because a file can be replaced by renaming a finished copy over it, without opening the
// target. The noexcept matches the C library's declaration.
int rename(const char* from, const char* to) noexcept {
    static const auto next = nextSymbol<int (*)(const char*, const char*)>("rename");
    noteFileOperation();
    return next(from, to);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    static const auto next = nextSymbol<int (*)(int, const char*, int, const char*)>("renameat");
    noteFileOperation();
    return next(fromDir, from, toDir, to);
}
int fsync(int fd) {
    static const auto next = nextSymbol<int (*)(int)>("fsync");
    noteFileOperation();
    return next(fd);
}
}

// A request for 0 bytes asks malloc for 1, because malloc(0) may return null and that would be
// reported here as running out of memory.
void* operator new(std::size_t size) {
    if (countingHere()) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // Passes through the single-object form, which does the counting, so an array counts once.
    return operator new(size);
}
// The nothrow forms (std::stable_sort's buffer) must come from the same heap as the others.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (countingHere()) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    // Returns null on failure where the plain form throws.
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// Each delete form below has to use free, since the memory came from malloc. Releases are not
// counted.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace scenetest;

namespace {

// Births grow the school, a pond event rather than frame work: a full school has none.
void fillTheSchool(SceneSimulation& scene) {
    // With capacity equal to the count there is no free place for a newborn.
    scene.maxKoiCapacity = scene.koiCount;
}

// Starts counting on this thread.
void startCounting() {
    // The counters are cleared before the switch goes on, so nothing from the set-up is included.
    steppingThread = true;
    allocations = 0;
    fileOperations = 0;
    counting = true;
}

bool finite(const SceneFloat4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Every slot in use, ripples, a trail, music with kicks, wave drops and pellets.
TEST(SceneLoad, TenThousandFullFramesAllocateNothingAndStayFinite) {
    auto cart = pondTheme();
    cart.skyCount = 80;
    cart.waterCount = 100;
    cart.breezeExtraCount = 60;
    auto scene = makeScene(cart);
    // The cartridge asks for 80 + 100 + 60 = 240 particles, but the scene is expected to hold 128.
    ASSERT_EQ(scene->totalParticles, 128);
    addFish(*scene, 0.4f, 0.2f);
    addFish(*scene, 0.6f, 0.15f);
    fillTheSchool(*scene);
    // The file check at the end reads what this scene saved, so the scene has to be the one that
    // owns the file.
    ASSERT_TRUE(scene->ownsPondFile());
    int frame = 0;
    // Holds frame by reference, so the music follows the loop counter: the bands swing slowly and
    // a kick comes at each 20th frame.
    scene->musicSpectrumProvider = [&frame] {
        MusicRealtimeSpectrumSample s;
        const float p = static_cast<float>(frame);
        s.low = {0.5f + 0.4f * std::sin(p * 0.1f), 0.3f, 0.2f, 0.1f};
        s.high = {0.2f, 0.4f, 0.1f, 0.3f + 0.2f * std::cos(p * 0.07f)};
        s.energy = 0.6f;
        s.kick = frame % 20 == 0;
        s.onsetNx = 0.2f + 0.6f * std::fabs(std::sin(p));
        s.onsetNy = 0.2f;
        s.onsetStrength = 0.8f;
        s.onsetFreqHz = 330;
        return s;
    };
    long events = 0;
    scene->onAudioEvent = [&events](const SceneSimulation::AudioEvent&) { ++events; };
    scene->wavePulseModeEnabled = true;
    scene->isNonRetinaLargeDisplay = true;

    // Warm up so every list has reached its size, then count.
    for (; frame < 120; ++frame) {
        // The frame number runs on from here into the measured loop, which covers frames 120 to
        // 10119.
        scene->step(1.0f / 60, 2560, 1440);
    }
    startCounting();
    for (int i = 0; i < 10000; ++i, ++frame) {
        // True at frames 500 to 10000, 20 times, so saving is part of the measured work.
        if (frame % 500 == 0) {
            scene->koiSaveDirty = true; // the autosave runs every six seconds of pond time
        }
        const float a = static_cast<float>(frame) * 0.05f;
        // In each block of 90 frames the pointer is down for the first 40 and released for the
        // rest, while it circles between 0.2 and 0.8 across and 0.15 and 0.35 up.
        scene->handlePointer(frame % 90 < 40, frame % 90 == 0 ? "down" : "move", 0.5f + 0.3f * std::sin(a),
                             0.25f + 0.1f * std::cos(a), 2560, 1440);
        if (frame % 7 == 0) {
            scene->addRipple(false, 0.5f + 0.4f * std::sin(a * 3), 0.2f, 1.2f);
        }
        if (frame % 300 == 0) {
            scene->triggerWindGust();
        }
        auto u = scene->step(1.0f / 60, 2560, 1440);
        if (frame % 50 == 0) {
            // Walks the whole result as groups of four floats, so each lane is checked without
            // naming it. This relies on the structure being made up of such groups. The message is
            // built just on failure, so passing checks do not disturb the count.
            const SceneFloat4* lanes = reinterpret_cast<const SceneFloat4*>(&u);
            for (std::size_t k = 0; k < sizeof(u) / sizeof(SceneFloat4); ++k) {
                ASSERT_TRUE(finite(lanes[k])) << "frame " << frame << " lane " << k;
            }
            for (const auto& g : scene->gpuInstances) {
                ASSERT_TRUE(finite(g.offsetAndSize) && finite(g.meta) && finite(g.colorAndRot) &&
                            finite(g.phaseAndPad))
                    << "frame " << frame;
            }
        }
    }
    // Switched off first, because the checks and the file load below may allocate.
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(fileOperations.load(), 0);
    // Guards against a zero count from an idle scene: sounds must have been sent during the run.
    EXPECT_GT(events, 100);
    // The autosaves reached the disk from the pond writer.
    scene->waitForPondSaves();
    EXPECT_EQ(KoiPondFile::loadPond(scene->cartridge.pondSaveId, false, 1.7e9).fishes.size(), 2u);
    EXPECT_FALSE(scene->activeRipplesScratch.empty());
    EXPECT_TRUE(std::isfinite(scene->simTimeSec));
}

// Repeats the measurement with 28 fish and regular feeding. The warm-up has no pellets, so the
// first drop falls inside the measured loop.
TEST(SceneLoad, AFullPondFeedingAllocatesNothing) {
    auto scene = makeScene(pondTheme());
    std::vector<KoiSavedFish> fishes;
    for (int i = 0; i < 28; ++i) {
        KoiSavedFish f;
        // The prefix alone has 26 characters, too long for the short-string storage of the common
        // standard libraries, so copying an id during a frame would allocate and show up in the
        // count.
        f.id = "koi_with_a_long_enough_id_" + std::to_string(i);
        f.signedVariant = static_cast<float>(i % 7 + 1);
        // Sizes run from 0.3 to 2.055, which stays under the genetic limit of 2.15.
        f.sizeScale = 0.3f + 0.065f * static_cast<float>(i);
        f.geneticMax = 2.15f;
        f.bornAt = 1.7e9;
        fishes.push_back(f);
    }
    scene->applySharedPond(fishes, 120, 0, 0, 28);
    ASSERT_EQ(scene->koiCount, 28);
    ASSERT_TRUE(scene->ownsPondFile());
    long gulps = 0;
    // The comparison adds 1 for a gulp and 0 for other sounds.
    scene->onAudioEvent = [&gulps](const SceneSimulation::AudioEvent& e) { gulps += e.type == "koi_gulp"; };
    for (int i = 0; i < 120; ++i) {
        scene->step(1.0f / 60, 1920, 1080);
    }
    startCounting();
    for (int i = 0; i < 6000; ++i) {
        // Feeds at the first frame and then each four seconds, 25 times in 6000 frames.
        if (i % 240 == 0) {
            scene->dropFoodPellets();
        }
        scene->step(1.0f / 60, 1920, 1080);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(fileOperations.load(), 0);
    EXPECT_GT(gulps, 0);
    scene->waitForPondSaves();
    EXPECT_EQ(KoiPondFile::loadPond(scene->cartridge.pondSaveId, false, 1.7e9).fishes.size(), 28u);
    for (const KoiInstanceGPU& g : scene->koiGpuInstances) {
        EXPECT_TRUE(finite(g.pose) && finite(g.anim) && finite(g.look) && finite(g.tileBounds));
    }
}

} // namespace

// A theme with its own shader asks the GPU resources about that shader every frame.
TEST(SceneLoad, AThemeShaderFrameAllocatesNothing) {
    auto cart = pondTheme();
    // The path takes a detour through "..", while the environment below accepts just the direct
    // form. Path comparison works on the written elements, so the shader counts as built here if
    // the scene tidies the path before asking.
    cart.customShaderURL = "/home/user/themes/fixture-pond/shaders/../shaders/scene_custom_shader.metal";
    auto env = seededEnvironment();
    const std::filesystem::path built = "/home/user/themes/fixture-pond/shaders/scene_custom_shader.metal";
    int checks = 0;
    env.isFallbackCustomShader = [&checks, &built](const std::filesystem::path& shader) {
        ++checks;
        return shader != built;
    };
    auto scene = makeScene(cart, std::move(env));
    ASSERT_TRUE(scene->customShaderActive);
    scene->step(1.0f / 60, 1920, 1080);
    startCounting();
    for (int i = 0; i < 600; ++i) {
        scene->step(1.0f / 60, 1920, 1080);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    // More than one question per measured frame on average, which shows that the lookup was part
    // of the frames that allocated nothing.
    EXPECT_GT(checks, 600);
    EXPECT_TRUE(scene->customShaderActive);
}
