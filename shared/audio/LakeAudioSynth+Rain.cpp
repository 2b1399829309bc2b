// The rain loops: which recording a mode plays, loading it on the loader thread, discarding stale
// loads, and releasing replaced loops on the main thread.
#include "platform/Files.h"
#include "shared/audio/LakeAudioSynth.h"

#include <algorithm>
#include <set>

namespace {

// Works on the text of the path alone and never touches the disk, so "a/../b" and "b" compare
// equal while symbolic links stay unresolved.
std::filesystem::path standardized(const std::filesystem::path& p) {
    return p.lexically_normal();
}

// Empties the slots (all, or all but `keep`) into `taken`. Lock held.
void takeBuffers(std::array<std::shared_ptr<RainPCMBuffer>, 3>& slots,
                 std::vector<std::shared_ptr<RainPCMBuffer>>& taken, std::int64_t keep = -1) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // The default keep of -1 matches no index, so it empties the lot. Pointers are moved out
        // rather than reset here, so that no recording is destroyed while the lock is held; the
        // caller passes them to retireRainBuffers after unlocking.
        if (static_cast<std::int64_t>(i) != keep && slots[i]) {
            taken.push_back(std::move(slots[i]));
            slots[i].reset();
        }
    }
}

std::string builtinRainFileName(std::int64_t mode) {
    return "rain_mode_" + std::to_string(mode) + ".wav";
}

} // namespace

void LakeAudioSynth::postToRainLoader(std::function<void()> job) {
    rainLoader.post(std::move(job));
}

void LakeAudioSynth::waitForRainLoader() {
    rainLoader.waitUntilIdle();
}

// The order is the priority, since loadRainModeFile stops at the first candidate that loads. Mode
// 2 with a theme tries ambient_mode_2.mp3, ambient_mode_0.mp3, then rain_mode_2.wav and
// rain_mode_0.wav, so a theme's mode 0 recording wins over the built-in one for mode 2.
std::vector<std::filesystem::path>
LakeAudioSynth::rainCandidates(std::int64_t mode,
                               const std::optional<std::filesystem::path>& themeFolder) const {
    std::vector<std::filesystem::path> candidates;
    if (themeFolder) {
        candidates.push_back(*themeFolder / ("ambient_mode_" + std::to_string(mode) + ".mp3"));
        candidates.push_back(*themeFolder / "ambient_mode_0.mp3");
    }
    // An empty directory would give the relative path "music/...", which resolves against the
    // working folder.
    if (!options.resourcesDirectory.empty()) {
        candidates.push_back(options.resourcesDirectory / "music" / builtinRainFileName(mode));
        candidates.push_back(options.resourcesDirectory / "music" / builtinRainFileName(0));
    }
    // The resources installed beside the program, when it is known (never the working folder).
    const std::filesystem::path installed = platform::resourcesDirectoryFor(options.executablePath);
    if (!installed.empty()) {
        candidates.push_back(standardized(installed / "music" / builtinRainFileName(mode)));
        candidates.push_back(standardized(installed / "music" / builtinRainFileName(0)));
    }
    return candidates;
}

void LakeAudioSynth::setActiveThemeFolder(const std::optional<std::filesystem::path>& folder) {
    std::optional<std::filesystem::path> next;
    if (folder) {
        next = standardized(*folder);
    }
    std::vector<std::shared_ptr<RainPCMBuffer>> taken;
    std::int64_t mode = 0;
    {
        std::lock_guard guard(lock);
        if (next == activeThemeFolderURL) {
            return;
        }
        activeThemeFolderURL = next;
        // A load in progress noted the previous number and discards its result when it finds a
        // different one at the end.
        ++rainLoadGeneration;
        pendingRainCursorReset = true;
        loadingRainMode = -1;
        takeBuffers(rainBuffers, taken);
        mode = rainSoundModeIndex;
    }
    retireRainBuffers(std::move(taken));
    requestRainMode(mode);
}

// Does not change rainSoundModeIndex: the posted job gives up unless its mode is the current one
// when it runs, so the index has to be set beforehand. If the recording is already in its slot,
// the other slots are retired and nothing is posted.
void LakeAudioSynth::requestRainMode(std::int64_t requested) {
    const std::int64_t mode = std::clamp<std::int64_t>(requested, 0, 2);
    std::vector<std::shared_ptr<RainPCMBuffer>> taken;
    bool loaded = false;
    {
        std::lock_guard guard(lock);
        const auto& slot = rainBuffers[static_cast<std::size_t>(mode)];
        if (slot && slot->frameCount > kRainMinimumFrames) {
            loaded = true;
            takeBuffers(rainBuffers, taken, mode);
        }
    }
    if (loaded) {
        retireRainBuffers(std::move(taken));
        return;
    }
    std::weak_ptr<int> alive = lifeToken;
    postToRainLoader([this, alive, mode] {
        // The synthesizer joins this thread before it goes, so it is alive while the job runs.
        if (!alive.expired()) {
            loadRainModeFile(mode);
        }
    });
}

// Takes the lock twice, to note the state and later to install the result, and decodes between the
// two without it, so other threads are not held up by file work. Whatever was noted may be
// outdated by then and is checked again.
void LakeAudioSynth::loadRainModeFile(std::int64_t requested) {
    const std::int64_t mode = std::clamp<std::int64_t>(requested, 0, 2);
    std::uint64_t generation = 0;
    std::optional<std::filesystem::path> themeFolder;
    std::vector<std::shared_ptr<RainPCMBuffer>> taken;
    {
        std::unique_lock guard(lock);
        if (mode != rainSoundModeIndex) {
            return;
        }
        const auto& slot = rainBuffers[static_cast<std::size_t>(mode)];
        if (slot && slot->frameCount > kRainMinimumFrames) {
            takeBuffers(rainBuffers, taken, mode);
            guard.unlock();
            retireRainBuffers(std::move(taken));
            return;
        }
        generation = rainLoadGeneration;
        themeFolder = activeThemeFolderURL;
        loadingRainMode = mode;
    }

    std::shared_ptr<RainPCMBuffer> buffer;
    std::set<std::filesystem::path> tried;
    for (const auto& candidate : rainCandidates(mode, themeFolder)) {
        const std::filesystem::path path = standardized(candidate);
        // Mode 0 lists the same name twice, and both resource folders may be the same one; a file
        // that failed is not decoded again.
        if (!tried.insert(path).second) {
            continue;
        }
        // Only a regular file: a pipe or device in a theme folder must not hang the loader.
        std::error_code ec;
        // symlink_status does not follow links, so a symbolic link is skipped as well, and a
        // missing file just moves on to the next candidate.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) {
            continue;
        }
        buffer = loadRainPCM(path, kRainMinimumFrames);
        if (buffer) {
            break;
        }
    }
    if (options.afterRainDecodeForTesting) {
        options.afterRainDecodeForTesting();
    }

    {
        std::lock_guard guard(lock);
        if (loadingRainMode == mode) {
            loadingRainMode = -1;
        }
        // The generation catches a release or a theme switched away and back, which the folder
        // comparison would miss; the mode test catches a mode change, which need not raise the
        // generation. If no candidate loaded, the slots keep what they held.
        if (rainLoadGeneration == generation && activeThemeFolderURL == themeFolder && buffer &&
            mode == rainSoundModeIndex) {
            takeBuffers(rainBuffers, taken);
            rainBuffers[static_cast<std::size_t>(mode)] = std::move(buffer);
            pendingRainCursorReset = true;
        }
    }
    retireRainBuffers(std::move(taken));
    // A load that went stale lets its buffer go here, on the loader thread.
}

void LakeAudioSynth::releaseRainBuffers() {
    std::vector<std::shared_ptr<RainPCMBuffer>> taken;
    {
        std::lock_guard guard(lock);
        // Without this, a load in progress could refill the slots emptied here. A job still queued
        // reads the new number and loads normally.
        ++rainLoadGeneration;
        loadingRainMode = -1;
        takeBuffers(rainBuffers, taken);
    }
    retireRainBuffers(std::move(taken));
}

// retiredRainBuffers is changed on the main thread only, which is why it needs no lock; calls from
// other threads are forwarded there.
void LakeAudioSynth::retireRainBuffers(std::vector<std::shared_ptr<RainPCMBuffer>> buffers) {
    if (buffers.empty()) {
        return;
    }
    if (mainQueue.isMainThread()) {
        holdRetiredRainBuffers(std::move(buffers));
        return;
    }
    // The lambda is not mutable, so a vector captured by value would be const inside it and could
    // only be copied; through the shared pointer it can be moved out.
    auto shared = std::make_shared<std::vector<std::shared_ptr<RainPCMBuffer>>>(std::move(buffers));
    postWeakly(0, [shared](LakeAudioSynth& self) { self.holdRetiredRainBuffers(std::move(*shared)); });
}

void LakeAudioSynth::holdRetiredRainBuffers(std::vector<std::shared_ptr<RainPCMBuffer>> buffers) {
    const std::size_t count = buffers.size();
    for (auto& b : buffers) {
        retiredRainBuffers.push_back(std::move(b));
    }
    if (retiredRainBuffers.size() > 32) {
        // With 31 held and 3 added there are 34, so the 2 oldest that are not being played go at
        // once.
        const std::size_t excess = retiredRainBuffers.size() - 32;
        // The oldest go first, except one the render thread may still be playing.
        std::size_t dropped = 0;
        for (auto it = retiredRainBuffers.begin(); it != retiredRainBuffers.end() && dropped < excess;) {
            if (it->get() == renderHeldRainBuffer.load()) {
                ++it;
                continue;
            }
            it = retiredRainBuffers.erase(it);
            ++dropped;
        }
    }
    postWeakly(0.5, [count](LakeAudioSynth& self) { self.dropRetiredRainBuffers(count); });
}

// The count says how many entries to examine from the front, where the oldest are. With a count of
// 3 and the second one still playing, the first and third are erased, and a new attempt is posted
// with a count of 1.
void LakeAudioSynth::dropRetiredRainBuffers(std::size_t count) {
    std::size_t dropped = 0;
    std::size_t kept = 0;
    for (auto it = retiredRainBuffers.begin(); it != retiredRainBuffers.end() && dropped + kept < count;) {
        if (it->get() == renderHeldRainBuffer.load()) {
            ++it; // still in the render thread's hands: try again later
            ++kept;
            continue;
        }
        it = retiredRainBuffers.erase(it);
        ++dropped;
    }
    if (kept > 0) {
        postWeakly(0.5, [kept](LakeAudioSynth& self) { self.dropRetiredRainBuffers(kept); });
    }
}

void LakeAudioSynth::installRainBufferForTesting(std::int64_t mode, std::shared_ptr<RainPCMBuffer> buffer) {
    std::vector<std::shared_ptr<RainPCMBuffer>> taken;
    {
        std::lock_guard guard(lock);
        takeBuffers(rainBuffers, taken);
        // Clamping keeps the index within the three slots; a null buffer simply leaves them empty.
        rainBuffers[static_cast<std::size_t>(std::clamp<std::int64_t>(mode, 0, 2))] = std::move(buffer);
        pendingRainCursorReset = true;
    }
    retireRainBuffers(std::move(taken));
}
