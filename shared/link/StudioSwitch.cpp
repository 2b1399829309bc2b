#include "shared/link/StudioSwitch.h"

#include <cstddef>

namespace {

struct Row {
    std::string_view key;
    bool StudioSwitchPositions::*position;
};

using P = StudioSwitchPositions;
constexpr std::array<Row, kStudioSwitches.size()> kRows{{
    {"toggleMasterSound", &P::soundEnabled},
    {"soundOnlyInSaver", &P::soundOnlyInSaver},
    {"melodyEnabled", &P::melodyEnabled},
    {"rainEnabled", &P::rainEnabled},
    {"petalsEnabled", &P::petalsEnabled},
    {"desktopClockEnabled", &P::desktopClockEnabled},
}};

constexpr bool switchesFollowTheEnumeration() {
    for (std::size_t i = 0; i < kStudioSwitches.size(); ++i) {
        if (static_cast<std::size_t>(kStudioSwitches[i]) != i + 1) {
            return false;
        }
    }
    return true;
}
static_assert(switchesFollowTheEnumeration());

const Row* row(StudioSwitch toggle) {
    const auto index = static_cast<std::size_t>(toggle);
    return index >= 1 && index <= kRows.size() ? &kRows[index - 1] : nullptr;
}

} // namespace

std::string_view switchKey(StudioSwitch toggle) {
    const Row* found = row(toggle);
    return found ? found->key : std::string_view();
}

bool StudioSwitchPositions::*switchPosition(StudioSwitch toggle) {
    const Row* found = row(toggle);
    return found ? found->position : nullptr;
}

std::optional<StudioSwitch> studioSwitchNamed(std::string_view key) {
    for (const StudioSwitch toggle : kStudioSwitches) {
        if (switchKey(toggle) == key) {
            return toggle;
        }
    }
    return std::nullopt;
}

StudioIPCCommand makeStudioIPCCommand(const UpdateBoolArguments& arguments) {
    StudioIPCCommand command = makeStudioIPCCommand(StudioIPCAction::updateBool);
    command.key = std::string(switchKey(arguments.toggle));
    command.boolValue = arguments.on;
    return command;
}

std::optional<UpdateBoolArguments> updateBoolArguments(const StudioIPCCommand& command) {
    if (command.action != actionName(StudioIPCAction::updateBool) || !command.key || !command.boolValue) {
        return std::nullopt;
    }
    const std::optional<StudioSwitch> toggle = studioSwitchNamed(*command.key);
    if (!toggle) {
        return std::nullopt;
    }
    return UpdateBoolArguments{*toggle, *command.boolValue};
}

StudioSwitchPositions switched(StudioSwitchPositions positions, const UpdateBoolArguments& move) {
    if (bool StudioSwitchPositions::*position = switchPosition(move.toggle)) {
        positions.*position = move.on;
    }
    if (move.toggle == StudioSwitch::melody && move.on) {
        positions.soundEnabled = true;
    }
    return positions;
}
