#pragma once

#include "shared/kit/AppBundle.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The switch for opening the application at login: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<bundle identifier>.desktop) that starts the running program's own
// executable. Only a program that runs from an installed tree registers; anything else reads as off.
//
// Main thread only. Observers are called on that thread right after each field is assigned, also
// when its value stays the same.
class LaunchAtLoginController {
public:
    enum class Field { isEnabled = 1, requiresApproval, lastErrorDescription };
    using Observer = std::function<void(Field)>;
    using ObserverId = std::uint64_t;

    // The running program's controller, made on first use.
    static LaunchAtLoginController& shared();
    // A controller for the program of `bundle`; reads the entry's status at once.
    explicit LaunchAtLoginController(AppBundle bundle);

    bool isEnabled() const { return isEnabled_; }
    // Autostart entries need no approval: always false.
    bool requiresApproval() const { return requiresApproval_; }
    // What went wrong in the last failed change; cleared at the start of every setEnabled.
    const std::optional<std::string>& lastErrorDescription() const { return lastErrorDescription_; }

    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);

    // Reads the entry: on when it exists as a regular file of the user and is neither hidden nor
    // switched off ("Hidden=true", "X-GNOME-Autostart-enabled=false").
    void refreshStatus();
    // Writes or removes the entry and returns isEnabled afterwards. Entries of former versions (the
    // configuration's legacy labels) are removed either way. With `promptMoveIfEphemeral`, a program
    // running from a removable volume registers nothing and offers the move instead.
    bool setEnabled(bool enabled, bool promptMoveIfEphemeral = false);
    // Opens the autostart folder in the desktop's file manager.
    void openSystemLoginItemsSettings();

    // The entry's path for this program.
    std::filesystem::path autostartEntryPath() const;
    // The entry written for an executable and a display name, which a session skips once the
    // executable is gone; none when either is not valid UTF-8.
    static std::optional<std::string> autostartEntry(const std::filesystem::path& executable,
                                                     std::string_view name);
    // One argument of an Exec line: quoted when it holds a reserved character, then escaped as a
    // desktop-entry value ("%" doubled, "\" and control characters escaped).
    static std::string quotedExecArgument(std::string_view argument);

private:
    void set(bool& field, bool value, Field which);
    void setError(std::optional<std::string> description);
    void notify(Field which);
    void removeLegacyLaunchAgents();
    std::optional<std::string> writeEntry();
    std::optional<std::string> removeEntry();

    AppBundle bundle_;
    bool isEnabled_ = false;
    bool requiresApproval_ = false;
    std::optional<std::string> lastErrorDescription_;
    std::vector<std::pair<ObserverId, Observer>> observers_;
    ObserverId nextObserverId_ = 1;
};
