#pragma once

#include "shared/audio/AudioOutput.h"

#include <atomic>
#include <cstdint>
#include <vector>

// One source of the graph: renders planar stereo on the render thread, never waiting or allocating.
// Sets `isSilent` when it wrote nothing but zeros.
class AudioSourceNode {
public:
    virtual ~AudioSourceNode() = default;
    virtual void render(bool& isSilent, int frames, float* left, float* right) noexcept = 0;
};

// The sound engine's graph: the voice node and the ambient node of the synthesizer and one music bus,
// summed by the main mix and written to the device. The render function is the device's callback
// (render thread); the music bus is set from the main thread.
class AudioGraph final : public AudioRenderSource {
public:
    // Longest block rendered at once; longer device blocks are rendered in pieces.
    static constexpr int kMaxBlockFrames = 4096;

    AudioGraph(AudioSourceNode& voiceNode, AudioSourceNode& ambientNode);
    AudioGraph(const AudioGraph&) = delete;
    AudioGraph& operator=(const AudioGraph&) = delete;

    // Plugs a source into the music bus (none unplugs it). Returns once the render thread no longer
    // uses the source it replaced, so the caller may destroy that one. Main thread.
    void setMusicSource(AudioSourceNode* source);
    // Volume of the main mix, 1 by default. Any thread.
    void setMainMixVolume(float volume) { mainMixVolume_.store(volume, std::memory_order_relaxed); }

    // Renders `frames` frames into two planar channels: voices + ambient + music, times the main mix
    // volume, limited to [-1, 1]. Render thread.
    void renderPlanar(int frames, float* left, float* right) noexcept;
    void renderInterleaved(float* out, int frames, int channels) noexcept override;

private:
    void renderBlock(int frames, float* left, float* right) noexcept;

    AudioSourceNode& voiceNode_;
    AudioSourceNode& ambientNode_;
    std::atomic<AudioSourceNode*> musicSource_{nullptr};
    // Odd while a block is being rendered.
    std::atomic<std::uint64_t> renderSequence_{0};
    std::atomic<float> mainMixVolume_{1.0f};
    std::vector<float> scratch_; // six planar blocks, allocated once
};
