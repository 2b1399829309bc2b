#include "shared/audio/AudioOutputSDL.h"

#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>

#include <syslog.h>

namespace {

class SDLStream final : public AudioOutput {
public:
    SDLStream(SDL_AudioDeviceID device, double rate, int channels)
        : device_(device), rate_(rate), channels_(channels) {}
    ~SDLStream() override { SDL_CloseAudioDevice(device_); }

    double sampleRate() const override { return rate_; }
    int channels() const override { return channels_; }
    bool start() override {
        if (state() == AudioOutputState::lost) {
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return state() == AudioOutputState::playing;
    }
    void pause() override { SDL_PauseAudioDevice(device_, 1); }
    AudioOutputState state() const override {
        switch (SDL_GetAudioDeviceStatus(device_)) {
        case SDL_AUDIO_PLAYING:
            return AudioOutputState::playing;
        case SDL_AUDIO_PAUSED:
            return AudioOutputState::paused;
        default: // a device that was disconnected reports stopped
            return AudioOutputState::lost;
        }
    }

private:
    SDL_AudioDeviceID device_;
    double rate_;
    int channels_;
};

// ALSA's own error lines, which it prints to stderr for each failed open (about eight lines each time
// a missing device is asked for again). A missing device is logged once by open() instead.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void renderCallback(void* userdata, Uint8* stream, int length) {
    auto* source = static_cast<AudioRenderSource*>(userdata);
    const int frames = length / static_cast<int>(2 * sizeof(float));
    source->renderInterleaved(reinterpret_cast<float*>(stream), frames, 2);
}

} // namespace

AudioOutputSDLBackend::AudioOutputSDLBackend() {
    // SDL would otherwise take SIGINT and SIGTERM for its own quit event; the engine handles them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL's ALSA driver loads the same libasound, so its opens report through this handler.
    snd_lib_error_set_handler(quietAlsaError);
    initialized_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!initialized_) {
        syslog(LOG_WARNING, "audio: SDL audio could not start: %s", SDL_GetError());
    }
}

AudioOutputSDLBackend::~AudioOutputSDLBackend() {
    if (initialized_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

std::unique_ptr<AudioOutput> AudioOutputSDLBackend::open(AudioRenderSource& source) {
    if (!initialized_) {
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 512;
    wanted.callback = renderCallback;
    wanted.userdata = &source;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        // Opens are retried while sound is wanted: the missing device is logged once, not each time.
        if (!reportedNoDevice_) {
            syslog(LOG_INFO, "audio: no output device: %s (sound starts once one is there)", SDL_GetError());
            reportedNoDevice_ = true;
        }
        return nullptr;
    }
    if (reportedNoDevice_) {
        syslog(LOG_INFO, "audio: an output device is there again");
        reportedNoDevice_ = false;
    }
    if (obtained.freq <= 0 || obtained.channels == 0) {
        SDL_CloseAudioDevice(device);
        return nullptr;
    }
    // SDL opens devices paused.
    return std::make_unique<SDLStream>(device, obtained.freq, obtained.channels);
}
