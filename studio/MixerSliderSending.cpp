#include "studio/MixerSliderSending.h"

#include <chrono>
#include <utility>

MixerSliderSending::MixerSliderSending(Clock clock) : clock_(std::move(clock)) {}

void MixerSliderSending::setClock(Clock clock) {
    clock_ = std::move(clock);
}

double MixerSliderSending::now() const {
    if (clock_) {
        return clock_();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool MixerSliderSending::admitsSend(Stamps& stamps, std::string_view key, double time, bool isFinal) {
    if (!isFinal) {
        const auto last = stamps.find(key);
        if (last != stamps.end() && time - last->second < throttleSeconds) {
            return false;
        }
    }
    stamps.insert_or_assign(std::string(key), time);
    return true;
}

bool MixerSliderSending::admitsTransientSend(Stamps& stamps, std::string_view key) const {
    return admitsSend(stamps, key, now(), false);
}

void MixerSliderSending::stampFinalSend(Stamps& stamps, std::string_view key) const {
    admitsSend(stamps, key, now(), true);
}
