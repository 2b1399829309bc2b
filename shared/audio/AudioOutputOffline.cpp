/*
 * Hands out streams that render only when the caller pulls, while the backend keeps a plain
 * pointer to the newest one, which that stream's destructor clears; the backend must therefore
 * outlive its streams.
 */
#include "shared/audio/AudioOutputOffline.h"

AudioOutputOfflineBackend::Stream::Stream(AudioOutputOfflineBackend& owner, AudioRenderSource& source,
                                          double rate)
    : owner_(owner), source_(source), rate_(rate) {}

AudioOutputOfflineBackend::Stream::~Stream() {
    // Closing an older stream must not unregister a newer one.
    if (owner_.current_ == this) {
        owner_.current_ = nullptr;
    }
}

bool AudioOutputOfflineBackend::Stream::start() {
    if (state_ == AudioOutputState::lost || owner_.failStart) {
        return false;
    }
    state_ = AudioOutputState::playing;
    return true;
}

void AudioOutputOfflineBackend::Stream::pause() {
    // A lost stream stays lost, as pausing it must not make start() work again.
    if (state_ == AudioOutputState::playing) {
        state_ = AudioOutputState::paused;
    }
}

std::vector<float> AudioOutputOfflineBackend::Stream::pull(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
    if (state_ == AudioOutputState::playing) {
        source_.renderInterleaved(out.data(), frames, 2);
    }
    return out;
}

std::unique_ptr<AudioOutput> AudioOutputOfflineBackend::open(AudioRenderSource& source) {
    ++openCount;
    if (!(openRate > 0)) {
        return nullptr;
    }
    auto stream = std::make_unique<Stream>(*this, source, openRate);
    current_ = stream.get();
    return stream;
}
