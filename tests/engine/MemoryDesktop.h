#pragma once

#include "platform/DesktopPictures.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// A desktop held in memory: screens, their pictures, every set call, and screens whose set fails.
class MemoryDesktop final : public platform::DesktopPictures {
public:
    struct SetCall {
        std::string screen;
        platform::DesktopPicture picture;
    };

    std::vector<platform::DesktopScreen> screenList;
    std::map<std::string, platform::DesktopPicture> pictures; // by identity
    std::set<std::string> failingScreens;
    bool picturesUnanswered = false; // the screens are listed, but no picture is read or set
    std::string refusedCharacters;   // a picture whose name holds one of them is refused
    std::map<std::string, platform::PictureSize> fittedSizes; // screens that show pictures unscaled
    std::vector<SetCall> calls;

    std::string backendName() const override { return "memory"; }
    std::vector<platform::DesktopScreen> screens() override { return screenList; }
    std::optional<platform::DesktopPicture> picture(const platform::DesktopScreen& screen) override {
        if (picturesUnanswered) {
            return std::nullopt;
        }
        const auto found = pictures.find(screen.identity);
        if (found == pictures.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    platform::SetPictureResult setPicture(const platform::DesktopScreen& screen,
                                          const platform::DesktopPicture& picture) override {
        calls.push_back({screen.identity, picture});
        if (picturesUnanswered) {
            return {false, "no answer"};
        }
        if (failingScreens.contains(screen.identity)) {
            return {false, "failing screen"};
        }
        if (picture.path.filename().string().find_first_of(refusedCharacters) != std::string::npos) {
            return {false, "refused name"};
        }
        if (picture.path.empty()) {
            pictures.erase(screen.identity);
        } else {
            pictures[screen.identity] = picture;
        }
        return {true, {}};
    }

    std::optional<platform::PictureSize> fittedPictureSize(const platform::DesktopScreen& screen) override {
        const auto found = fittedSizes.find(screen.identity);
        return found == fittedSizes.end() ? std::nullopt : std::optional(found->second);
    }

    void addScreen(const std::string& name, const std::string& identity, const std::string& picture = {}) {
        screenList.push_back({name, identity});
        if (!picture.empty()) {
            pictures[identity] = platform::DesktopPicture{picture, {}, {}};
        }
    }
    std::string shown(const std::string& identity) const {
        const auto found = pictures.find(identity);
        return found == pictures.end() ? std::string() : found->second.path.string();
    }
};
