#include "engine/DisplayKeys.h"

#include "shared/localization/AppLocaleStrings.h"
#include "shared/themes/ThemeText.h"

#include <QString>

#include <cmath>

namespace {

std::string trimmedName(const platform::ScreenInfo& screen) {
    return ThemeText::trimmed(screen.name);
}

// Screens whose trimmed names are canonically equal to `name` (case counts).
int screensNamed(const std::string& name, const std::vector<platform::ScreenInfo>& screens) {
    const std::string wanted = ThemeText::nfc(name);
    int count = 0;
    for (const auto& other : screens) {
        if (ThemeText::nfc(trimmedName(other)) == wanted) {
            ++count;
        }
    }
    return count;
}

bool containsIgnoringCase(const std::string& text, const char* needle) {
    return QString::fromStdString(text).contains(QString::fromUtf8(needle), Qt::CaseInsensitive);
}

std::string truncatedDecimal(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

// Trims spaces and tabs only.
std::string trimmedSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string screenKey(const platform::ScreenInfo& screen, int index,
                      const std::vector<platform::ScreenInfo>& screens) {
    const std::string name = trimmedName(screen);
    const std::uint32_t number = screen.displayNumber;
    if (name.empty()) {
        return number != 0 ? "display_" + std::to_string(number) : "screen_" + std::to_string(index);
    }
    if (screensNamed(name, screens) < 2) {
        return name;
    }
    return number != 0 ? name + "_" + std::to_string(number) : name + "_screen" + std::to_string(index);
}

std::string localizedDisplayName(const std::string& trimmedName, int index, bool isBuiltIn,
                                 AppLanguage language) {
    const AppLocaleStrings strings = AppLocaleStrings::forLanguage(language);
    if (trimmedName.empty()) {
        return strings.menu.displayFallbackName(static_cast<std::int64_t>(index) + 1);
    }
    if (!isBuiltIn) {
        return trimmedName;
    }
    if (containsIgnoringCase(trimmedName, "retina") && !containsIgnoringCase(trimmedName, "xdr")) {
        return std::string(strings.bundle.builtInRetinaDisplay);
    }
    const std::string koreanBuiltIn = "내장 디스플레이";
    if (trimmedName == koreanBuiltIn ||
        QString::fromStdString(trimmedName)
                .compare(QStringLiteral("Built-in Display"), Qt::CaseInsensitive) == 0) {
        return std::string(strings.bundle.builtInDisplay);
    }
    const std::string prefix = "내장 ";
    const std::string suffix = " 디스플레이";
    if (trimmedName.size() >= prefix.size() + suffix.size() && trimmedName.starts_with(prefix) &&
        trimmedName.ends_with(suffix)) {
        const std::string middle = trimmedSpacesAndTabs(
            trimmedName.substr(prefix.size(), trimmedName.size() - prefix.size() - suffix.size()));
        if (middle.empty() || language == AppLanguage::ko) {
            return std::string(strings.bundle.builtInRetinaDisplay);
        }
        return middle + " (" + std::string(strings.bundle.builtInDisplay) + ")";
    }
    return trimmedName;
}

std::string displayLabel(const platform::ScreenInfo& screen, int index,
                         const std::vector<platform::ScreenInfo>& screens, AppLanguage language) {
    const std::string name = trimmedName(screen);
    // The system's own word first (the connector of a laptop's panel), then the name.
    const bool builtIn =
        screen.builtIn || containsIgnoringCase(name, "built-in") || name.starts_with("내장 ");
    std::string label = localizedDisplayName(name, index, builtIn, language);
    if (!name.empty() && screensNamed(name, screens) >= 2) {
        label += " #" + std::to_string(static_cast<long long>(index) + 1);
    }
    return label + " (" + truncatedDecimal(screen.geometry.width) + "\u00D7" +
           truncatedDecimal(screen.geometry.height) + ")";
}

std::vector<std::uint32_t> screenDisplayIDs(const std::vector<platform::ScreenInfo>& screens) {
    std::vector<std::uint32_t> ids;
    ids.reserve(screens.size());
    for (const auto& screen : screens) {
        ids.push_back(screen.displayNumber);
    }
    return ids;
}
