/*
 * Mixes two fixed sources and an optional music source into stereo, in blocks of at most
 * kMaxBlockFrames. Both public render functions cut a request into such blocks for renderBlock,
 * which lets the sources fill their own parts of scratch_, then sums, scales and limits them. A
 * counter that is odd while sources are in use lets setMusicSource wait until a replaced source is
 * idle.
 */
#include "shared/audio/AudioGraph.h"

#include <algorithm>
#include <thread>

// Eight blocks: the sources use the first six, and renderInterleaved mixes into the last two.
AudioGraph::AudioGraph(AudioSourceNode& voiceNode, AudioSourceNode& ambientNode)
    : voiceNode_(voiceNode), ambientNode_(ambientNode), scratch_(static_cast<size_t>(kMaxBlockFrames) * 8) {}

void AudioGraph::setMusicSource(AudioSourceNode* source) {
    musicSource_.store(source, std::memory_order_seq_cst);
    // A block that started before the swap may still use the old source: wait for it to end.
    const std::uint64_t seen = renderSequence_.load(std::memory_order_seq_cst);
    // An even count needs no wait: the pointer was stored before the count was read, both
    // sequentially consistent, so a block that starts later loads the new source.
    if (seen % 2 == 1) {
        while (renderSequence_.load(std::memory_order_seq_cst) == seen) {
            std::this_thread::yield();
        }
    }
}

void AudioGraph::renderBlock(int frames, float* left, float* right) noexcept {
    float* voiceL = scratch_.data();
    float* voiceR = voiceL + kMaxBlockFrames;
    float* ambientL = voiceR + kMaxBlockFrames;
    float* ambientR = ambientL + kMaxBlockFrames;
    float* musicL = ambientR + kMaxBlockFrames;
    float* musicR = musicL + kMaxBlockFrames;

    renderSequence_.fetch_add(1, std::memory_order_seq_cst);
    bool voiceSilent = false;
    bool ambientSilent = false;
    // Starts as true so that, with no music source plugged in, stale samples in its scratch blocks
    // stay out of the sum.
    bool musicSilent = true;
    voiceNode_.render(voiceSilent, frames, voiceL, voiceR);
    ambientNode_.render(ambientSilent, frames, ambientL, ambientR);
    if (AudioSourceNode* music = musicSource_.load(std::memory_order_seq_cst)) {
        music->render(musicSilent, frames, musicL, musicR);
    }
    renderSequence_.fetch_add(1, std::memory_order_seq_cst);

    const float volume = mainMixVolume_.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        float l = 0;
        float r = 0;
        if (!voiceSilent) {
            l += voiceL[i];
            r += voiceR[i];
        }
        if (!ambientSilent) {
            l += ambientL[i];
            r += ambientR[i];
        }
        if (!musicSilent) {
            l += musicL[i];
            r += musicR[i];
        }
        left[i] = std::clamp(l * volume, -1.0f, 1.0f);
        right[i] = std::clamp(r * volume, -1.0f, 1.0f);
    }
}

void AudioGraph::renderPlanar(int frames, float* left, float* right) noexcept {
    int done = 0;
    while (done < frames) {
        const int n = std::min(frames - done, kMaxBlockFrames);
        renderBlock(n, left + done, right + done);
        done += n;
    }
}

void AudioGraph::renderInterleaved(float* out, int frames, int channels) noexcept {
    if (channels <= 0) {
        return;
    }
    // These two blocks lie past the six that renderBlock fills, so its output can't overwrite
    // source samples it has yet to sum.
    float* mixL = scratch_.data() + static_cast<size_t>(kMaxBlockFrames) * 6;
    float* mixR = mixL + kMaxBlockFrames;
    int done = 0;
    while (done < frames) {
        const int n = std::min(frames - done, kMaxBlockFrames);
        renderBlock(n, mixL, mixR);
        float* o = out + static_cast<size_t>(done) * channels;
        for (int i = 0; i < n; ++i) {
            // A one-channel device gets the left mix alone.
            o[0] = mixL[i];
            if (channels > 1) {
                o[1] = mixR[i];
                for (int c = 2; c < channels; ++c) {
                    o[c] = 0;
                }
            }
            o += channels;
        }
        done += n;
    }
}
