#pragma once

#include "shared/records/AudioMixerConfig.h"

#include <QMetaType>
#include <QtQml/qqmlregistration.h>

#include <string_view>

// The range of one mixer slider as QML reads it.
struct StudioMixerRange {
    Q_GADGET
    QML_VALUE_TYPE(studioMixerRange)
    Q_PROPERTY(double from MEMBER from CONSTANT)
    Q_PROPERTY(double to MEMBER to CONSTANT)

public:
    double from = 0;
    double to = 0;

    // The slider range of a mixer key; 0 ... 0 for a key that no slider sends.
    static StudioMixerRange of(std::string_view key) {
        const std::optional<MixerRange> range = mixerSliderRange(key);
        return range ? StudioMixerRange{range->minimum, range->maximum} : StudioMixerRange{};
    }

    friend bool operator==(const StudioMixerRange&, const StudioMixerRange&) = default;
};
