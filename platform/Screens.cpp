#include "platform/Screens.h"

#include <algorithm>
#include <cctype>

namespace platform {

bool isBuiltInConnector(const std::string& connector) {
    std::string lower(connector);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.starts_with("edp") || lower.starts_with("lvds") || lower.starts_with("dsi");
}

void FakeScreens::setScreens(std::vector<ScreenInfo> screens) {
    screens_ = std::move(screens);
    if (handler_) {
        handler_();
    }
}

} // namespace platform
