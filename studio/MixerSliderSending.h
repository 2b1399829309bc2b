#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

// The rule by which the mixer's and the photo framing's sliders report their values. While a drag
// lasts the local value follows every pointer event, but a transient value of one key goes out at
// most once every `throttleSeconds`; the end of an edit always sends its final value. Each key has
// its own stamp: the time of its last send (transient or final), in seconds of the media clock.
//
// Main thread only, like the views that use it.
class MixerSliderSending {
public:
    using Clock = std::function<double()>;
    using Stamps = std::map<std::string, double, std::less<>>;

    static constexpr double throttleSeconds = 0.032;

    // `clock`: seconds of a monotonic clock; the steady clock when empty.
    explicit MixerSliderSending(Clock clock = {});
    void setClock(Clock clock);
    double now() const;

    // A changed value of `key` during a drag: true when it is to be sent now, and then `key` is
    // stamped; false (and no stamp) while the key's last send is less than throttleSeconds old.
    bool admitsTransientSend(Stamps& stamps, std::string_view key) const;
    // The final value of an edit: stamps `key`. The final value is always sent.
    void stampFinalSend(Stamps& stamps, std::string_view key) const;

    // The rule itself at a given `time`: true (and `key` stamped) when a value is to be sent now.
    static bool admitsSend(Stamps& stamps, std::string_view key, double time, bool isFinal);

private:
    Clock clock_;
};
