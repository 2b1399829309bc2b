#include "shared/audio/MixerUpdateOutcome.h"

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <variant>

namespace NimbrelCoordinatorLogic {

namespace {

// Sets the factor or integer field that `key` names to `value` within its command limit.
void setField(AudioMixerConfig& m, std::string_view key, double value) {
    for (const AnyAudioMixerField& any : audioMixerFields()) {
        const bool done = std::visit(
            [&](const auto& field) {
                using T = std::decay_t<decltype(m.*field.member)>;
                if constexpr (std::is_same_v<T, bool>) {
                    return false;
                } else {
                    if (field.name != key) {
                        return false;
                    }
                    if constexpr (std::is_same_v<T, double>) {
                        m.*field.member = field.commandLimit ? field.commandLimit->limit(value) : value;
                    } else {
                        // Every integer key has a limit, well within the 64-bit range.
                        const MixerRange limit = field.commandLimit.value_or(MixerRange{-1e15, 1e15});
                        m.*field.member = static_cast<std::int64_t>(limit.limit(std::round(value)));
                    }
                    return true;
                }
            },
            any);
        if (done) {
            return;
        }
    }
}

} // namespace

MixerUpdateOutcome applyMixerSetting(std::string_view key, double value, bool isTransientDrag,
                                     const AudioMixerConfig& mixer, bool soundAllowed, bool melodyEnabled) {
    MixerUpdateOutcome out;
    out.updatedMixer = mixer;

    // A value that is not finite is dropped: once stored it could never be written back as JSON.
    if (!std::isfinite(value)) {
    } else if (key == "masterVolume") {
        out.updatedMixer.masterVolume = value;
        out.shouldPersistUserDefaultsMasterVolume = !isTransientDrag;
    } else {
        setField(out.updatedMixer, key, value);
    }

    out.shouldSaveThemeProfile = !isTransientDrag;
    out.shouldWriteSnapshotToDisk = false;
    if (!isTransientDrag && soundAllowed) {
        if (key == "rainSoundMode") {
            out.previewEffect = "rain";
        } else if (key == "melodyInstrumentMode" && !melodyEnabled) {
            out.previewEffect = "melody";
        }
    }
    return out;
}

} // namespace NimbrelCoordinatorLogic
