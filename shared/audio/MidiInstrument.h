#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

// A General MIDI instrument: one FluidSynth synthesizer with one sound bank (SoundFont 2 or DLS)
// loaded. Loading reads the bank and runs off the render thread; afterwards only the render thread
// uses it.
class MidiInstrument {
public:
    struct LoadResult {
        std::unique_ptr<MidiInstrument> instrument;
        // 0 on success; otherwise the loader's status (negative).
        std::int32_t status = 0;
    };
    static LoadResult load(const std::filesystem::path& bank, double sampleRate);
    ~MidiInstrument();
    MidiInstrument(const MidiInstrument&) = delete;
    MidiInstrument& operator=(const MidiInstrument&) = delete;

    // ---- render thread ----
    // A channel message: status 0x80...0xEF and its data bytes.
    void send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept;
    // Releases every sounding note on every channel.
    void allNotesOff() noexcept;
    // Sets every channel back to its initial program and controllers.
    void reset() noexcept;
    bool isSounding() const noexcept;
    // Adds `frames` rendered frames to the two channels.
    void renderAdding(int frames, float* left, float* right) noexcept;

private:
    struct State;
    explicit MidiInstrument(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
