#pragma once

#include "shared/audio/AudioOutput.h"

// The system's default output through SDL2's audio subsystem (SDL_AUDIODRIVER picks the driver; the
// dummy driver in tests). Streams are 32-bit float stereo at the device's own rate (48 kHz asked for),
// with blocks of 512 frames; SDL's own audio thread calls the source. SDL installs no signal handlers.
// The backend must outlive every stream it opened (it shuts SDL's audio down when it goes). Without a
// device, failed opens are logged once and print nothing (ALSA's own error lines are kept quiet).
class AudioOutputSDLBackend final : public AudioOutputBackend {
public:
    AudioOutputSDLBackend();
    ~AudioOutputSDLBackend() override;
    AudioOutputSDLBackend(const AudioOutputSDLBackend&) = delete;
    AudioOutputSDLBackend& operator=(const AudioOutputSDLBackend&) = delete;

    std::unique_ptr<AudioOutput> open(AudioRenderSource& source) override;

private:
    bool initialized_ = false;
    // The last open found no device, and that was logged.
    bool reportedNoDevice_ = false;
};
