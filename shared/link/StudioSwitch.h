#pragma once

#include "shared/link/StudioIPCCommand.h"

#include <array>
#include <optional>
#include <string_view>

// The on/off switches the studio sets with "updateBool", each named once: the studio's sender, the
// engine's handler and the views' keys all go through this table.
enum class StudioSwitch {
    masterSound = 1,
    soundOnlyInSaver,
    melody,
    rain,
    petals,
    desktopClock,
};

inline constexpr std::array kStudioSwitches{StudioSwitch::masterSound, StudioSwitch::soundOnlyInSaver,
                                            StudioSwitch::melody,      StudioSwitch::rain,
                                            StudioSwitch::petals,      StudioSwitch::desktopClock};

// The switch's key in the command.
std::string_view switchKey(StudioSwitch toggle);
// The switch a key names, by exact comparison; none for any other text.
std::optional<StudioSwitch> studioSwitchNamed(std::string_view key);

// What "updateBool" carries: the switch in key, its new position in boolValue.
struct UpdateBoolArguments {
    StudioSwitch toggle;
    bool on;

    bool operator==(const UpdateBoolArguments&) const = default;
};
StudioIPCCommand makeStudioIPCCommand(const UpdateBoolArguments& arguments);
// The arguments of an "updateBool" command; none for another action, an unknown key or without a value.
std::optional<UpdateBoolArguments> updateBoolArguments(const StudioIPCCommand& command);

// The switches' positions as the studio shows them and the engine holds them.
struct StudioSwitchPositions {
    bool soundEnabled = true;
    bool soundOnlyInSaver = false;
    bool melodyEnabled = false;
    bool rainEnabled = true;
    bool petalsEnabled = true;
    bool desktopClockEnabled = true;

    bool operator==(const StudioSwitchPositions&) const = default;
};

// The position a switch sets; null for a value outside the enumeration.
bool StudioSwitchPositions::*switchPosition(StudioSwitch toggle);

// The positions after the switch was moved, with what the move implies: a melody switched on switches
// the sound on. The studio shows this at once; the engine applies the same.
StudioSwitchPositions switched(StudioSwitchPositions positions, const UpdateBoolArguments& move);
