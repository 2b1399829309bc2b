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

bool MixerSliderSending::admitsTransientSend(Stamps& stamps, std::string_view key) const {
    const double time = now();
    const auto last = stamps.find(key);
    if (last != stamps.end() && time - last->second < throttleSeconds) {
        return false;
    }
    stamps.insert_or_assign(std::string(key), time);
    return true;
}

void MixerSliderSending::stampFinalSend(Stamps& stamps, std::string_view key) const {
    stamps.insert_or_assign(std::string(key), now());
}
