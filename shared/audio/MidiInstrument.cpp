#include "shared/audio/MidiInstrument.h"

#include <fluidsynth.h>

namespace {

// FluidSynth logs to stderr by default; the player reports failures itself.
void silenceFluidLog() {
    static const bool once = [] {
        for (int level = 0; level < LAST_LOG_LEVEL; ++level) {
            fluid_set_log_function(level, nullptr, nullptr);
        }
        return true;
    }();
    (void)once;
}

} // namespace

struct MidiInstrument::State {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    ~State() {
        if (synth != nullptr) {
            delete_fluid_synth(synth);
        }
        if (settings != nullptr) {
            delete_fluid_settings(settings);
        }
    }
};

MidiInstrument::MidiInstrument(std::unique_ptr<State> state) : state_(std::move(state)) {}
MidiInstrument::~MidiInstrument() = default;

MidiInstrument::LoadResult MidiInstrument::load(const std::filesystem::path& bank, double sampleRate) {
    silenceFluidLog();
    auto s = std::make_unique<State>();
    s->settings = new_fluid_settings();
    if (s->settings == nullptr) {
        return {nullptr, -1};
    }
    fluid_settings_setnum(s->settings, "synth.sample-rate", sampleRate > 0 ? sampleRate : 48000);
    // One thread uses the synthesizer once it is loaded: no locking inside it.
    fluid_settings_setint(s->settings, "synth.threadsafe-api", 0);
    fluid_settings_setint(s->settings, "synth.cpu-cores", 1);
    fluid_settings_setnum(s->settings, "synth.gain", 0.5);
    s->synth = new_fluid_synth(s->settings);
    if (s->synth == nullptr) {
        return {nullptr, -1};
    }
    const int id = fluid_synth_sfload(s->synth, bank.c_str(), 1);
    if (id == FLUID_FAILED) {
        return {nullptr, -1};
    }
    return {std::unique_ptr<MidiInstrument>(new MidiInstrument(std::move(s))), 0};
}

void MidiInstrument::send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept {
    fluid_synth_t* synth = state_->synth;
    const int channel = status & 0x0f;
    switch (status & 0xf0) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, data1);
        break;
    case 0x90:
        if (data2 == 0) {
            fluid_synth_noteoff(synth, channel, data1);
        } else {
            fluid_synth_noteon(synth, channel, data1, data2);
        }
        break;
    case 0xa0:
        fluid_synth_key_pressure(synth, channel, data1, data2);
        break;
    case 0xb0:
        fluid_synth_cc(synth, channel, data1, data2);
        break;
    case 0xc0:
        fluid_synth_program_change(synth, channel, data1);
        break;
    case 0xd0:
        fluid_synth_channel_pressure(synth, channel, data1);
        break;
    case 0xe0:
        fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
        break;
    default:
        break;
    }
}

void MidiInstrument::allNotesOff() noexcept {
    for (int channel = 0; channel < 16; ++channel) {
        fluid_synth_all_notes_off(state_->synth, channel);
    }
}

void MidiInstrument::reset() noexcept {
    fluid_synth_system_reset(state_->synth);
}

bool MidiInstrument::isSounding() const noexcept {
    return fluid_synth_get_active_voice_count(state_->synth) > 0;
}

void MidiInstrument::renderAdding(int frames, float* left, float* right) noexcept {
    // fluid_synth_process mixes into the given buffers.
    float* out[2] = {left, right};
    fluid_synth_process(state_->synth, frames, 0, nullptr, 2, out);
}
