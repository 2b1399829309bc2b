#pragma once

#include "platform/DesktopPictures.h"
#include "platform/SwayIpc.h"

#include <chrono>

// sway's backgrounds: sway draws them with swaybg, which it starts with every output's picture as
// "-o OUTPUT -i PICTURE -m MODE [-c COLOUR]" ("*" for every output). The picture an output shows is
// read from the running swaybg of this sway (the one whose SWAYSOCK is ours), and set with sway's
// command "output OUTPUT bg PICTURE MODE" over its IPC socket (SwayIpc). sway keeps such changes
// until it ends; its config file is never written. sway starts swaybg a moment after its outputs are
// up: while sway is young, a reading that finds no swaybg waits a little for one.
namespace platform {

// One output's entry of swaybg's command line.
struct SwaybgOutput {
    std::string output; // an output name, an output identifier ("make model serial") or "*"
    std::string image;  // empty for a plain colour
    std::string mode;   // stretch, fill, fit, center, tile or solid_color
    std::string colour; // "#rrggbb", empty when none

    bool operator==(const SwaybgOutput&) const = default;
};

// The entries of a swaybg command line (its arguments after the program's name); an argument it
// does not know ends the reading.
std::vector<SwaybgOutput> parseSwaybgArguments(const std::vector<std::string>& arguments);

// `path` as one word of sway's command line that sway turns back into exactly `path`: sway splits
// commands at ";" and ",", splits words at blanks, drops quotes, replaces its "$" variables and runs
// the picture's words through the shell's word expansion (globs, "~", "$(…)"). Every ASCII character
// but letters, digits and "/._-+@:=%" is escaped with a backslash, which each of those steps takes
// as a plain character (so nothing in a path is ever run or expanded); bytes of UTF-8 sequences pass.
// None for a relative path, a control character (the shell's expansion drops an escaped line break)
// or a "$" right after a backslash (sway's variables would not see the escape).
std::optional<std::string> swayCommandWord(const std::string& path);

// A swaybar's own colours, as 0xRRGGBB: the bar's background and its status text.
struct SwayBarColours {
    std::uint32_t background = 0x000000;
    std::uint32_t statusline = 0xffffff;
};

// The colours of the bar described by sway's answer to `get_bar_config <id>`; none when the answer
// isn't such an object. Colours are "#RRGGBB" or "#RRGGBBAA" (the alpha is left out).
std::optional<SwayBarColours> parseSwayBarColours(const std::string& barConfig);

// The colours of the first of sway's bars that shows a tray (IPC `socket`; empty takes $SWAYSOCK);
// none where sway has no such bar or can't be asked. Waits for sway: call it on a worker.
std::optional<SwayBarColours> readSwayBarColours(const std::string& socket = {});

class DesktopPicturesSway final : public DesktopPictures {
public:
    // `socket`: sway's IPC socket; empty takes $SWAYSOCK. `answerLimit`: how long each of sway's
    // answers is waited for.
    explicit DesktopPicturesSway(
        std::string socket = {},
        std::chrono::milliseconds answerLimit = std::chrono::milliseconds(kDesktopServiceTimeoutMs));

    std::string backendName() const override { return "sway"; }
    std::vector<DesktopScreen> screens() override;
    std::optional<DesktopPicture> picture(const DesktopScreen& screen) override;
    SetPictureResult setPicture(const DesktopScreen& screen, const DesktopPicture& picture) override;

private:
    SwayIpc::Answer ask(SwayIpc::Message type, const std::string& payload = {}) const {
        return ipc_.request(type, payload, answerLimit_);
    }
    std::vector<SwaybgOutput> swaybgOutputs();

    SwayIpc ipc_;
    std::chrono::milliseconds answerLimit_;
};

} // namespace platform
