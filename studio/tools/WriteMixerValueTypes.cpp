// Writes the mixer's two QML value types from its field table, so that QML reads every field by its
// name and type and no list of the fields is kept by hand:
//   StudioMixerValue.h        one property per field of AudioMixerConfig (integers as numbers)
//   StudioMixerSliderRanges.h one StudioMixerRange per field that a slider or the chips send
// Usage: WriteMixerValueTypes <folder>

#include "platform/Files.h"
#include "shared/records/AudioMixerConfig.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <type_traits>
#include <variant>

namespace {

constexpr std::string_view kBanner =
    "// Written by studio/tools/WriteMixerValueTypes.cpp from the field table of AudioMixerConfig.\n";

// The QML type of a field: 64-bit integers reach QML as numbers.
template <class T> std::string qmlTypeOf(const AudioMixerField<T>&) {
    return std::is_same_v<T, bool> ? "bool" : "double";
}

// One field as the writers take it.
struct FieldText {
    std::string name;
    std::string qmlType;
    bool hasSlider = false;
};

// Calls `write` with every field of the table, in its order.
template <class Write> void forEachField(Write write) {
    for (const AnyAudioMixerField& any : audioMixerFields()) {
        std::visit(
            [&](const auto& field) {
                write(FieldText{std::string(field.name), qmlTypeOf(field), field.slider.has_value()});
            },
            any);
    }
}

std::string mixerValueHeader() {
    std::string properties;
    std::string readers;
    forEachField([&](const FieldText& field) {
        const std::string& name = field.name;
        const std::string& type = field.qmlType;
        properties += "    Q_PROPERTY(" + type + " " + name + " READ " + name + ")\n";
        readers += "    " + type + " " + name + "() const { return static_cast<" + type + ">(config." + name +
                   "); }\n";
    });
    return std::string(kBanner) + R"(#pragma once

#include "shared/records/AudioMixerConfig.h"

#include <QMetaType>
#include <QtQml/qqmlregistration.h>

// The mixer as QML reads it: a value with one property per field, named as the field.
struct StudioMixerValue {
    Q_GADGET
    QML_VALUE_TYPE(studioMixer)
)" + properties +
           R"(
public:
    AudioMixerConfig config;

)" + readers +
           R"(
    friend bool operator==(const StudioMixerValue&, const StudioMixerValue&) = default;
};
)";
}

std::string sliderRangesHeader() {
    std::string properties;
    std::string readers;
    forEachField([&](const FieldText& field) {
        if (!field.hasSlider) {
            return;
        }
        const std::string& name = field.name;
        properties += "    Q_PROPERTY(StudioMixerRange " + name + " READ " + name + " CONSTANT)\n";
        readers +=
            "    static StudioMixerRange " + name + "() { return StudioMixerRange::of(\"" + name + "\"); }\n";
    });
    return std::string(kBanner) + R"(#pragma once

#include "studio/StudioMixerRange.h"

#include <QMetaType>
#include <QtQml/qqmlregistration.h>

// The range of every mixer slider (and of the rain style chips), by the field it sends.
struct StudioMixerSliderRanges {
    Q_GADGET
    QML_VALUE_TYPE(studioMixerSliderRanges)
)" + properties +
           R"(
public:
)" + readers +
           R"(};
)";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!platform::writeFileAtomically(folder / "StudioMixerValue.h", mixerValueHeader()) ||
        !platform::writeFileAtomically(folder / "StudioMixerSliderRanges.h", sliderRangesHeader())) {
        std::fprintf(stderr, "%s: can't write into %s\n", argv[0], folder.c_str());
        return 1;
    }
    return 0;
}
