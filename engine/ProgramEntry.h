#pragma once

#include "engine/InstanceLockOutcome.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The engine process's entry: it becomes the watchdog, a forwarder to the engine that already runs,
// or the engine application. Main thread.

class QCoreApplication;
class TrayCore;
class TrayView;

// What the program adds to the engine's core: its application object and its tray frontend. Without
// them the engine runs as a GUI application without a tray.
struct EngineProgramParts {
    // Made once the graphical session is known to be there; `argc` and `argv` outlive it.
    std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)> makeApplication;
    std::function<std::unique_ptr<TrayView>(TrayCore& core)> makeTray;
};

// The whole body of main(); the process's exit status.
int programEntry(int argc, char** argv, const EngineProgramParts& parts);

// The descriptor of the held instance lock; -1 until one is acquired. Never closed: the lock lasts as
// long as the process.
extern int engineInstanceLockFD;

// "engine_instance.lock" in the link folder.
std::filesystem::path engineInstanceLockURL();

// One attempt that never waits. The folder is made (0700) when missing; the lock file is opened
// without following a link (a link at its path fails), close-on-exec, mode 0600.
InstanceLockOutcome acquireSingleInstanceLock(const std::filesystem::path& lockURL);

// Stores an acquired lock in engineInstanceLockFD; true when the process now holds the lock.
bool takeInstanceLock(const InstanceLockOutcome& outcome);

// The busy path: with "--open-studio" or "--open-prefs" among the arguments, asks the running engine
// to open its studio and the studio to come forward; with files among them, hands them on. Waits
// until the messages have left the process. Returns the exit status, 0.
int forwardToRunningEngine(const std::vector<std::string>& arguments);

// Why no graphical session can be used (no X display can be opened, or with `wayland` no Wayland
// display), or none when one can.
std::optional<std::string> graphicalSessionProblem(bool wayland = false);
// "Nimbrel needs a graphical desktop session: " followed by the reason.
std::string graphicalSessionMessage(const std::string& reason);

// The engine ends only when asked to (its menu, a signal, the session), never by Qt's automatic quit:
// neither the last window closing nor, with no window shown, the last QEventLoopLocker going. Every
// stage window is gone for a moment whenever the monitors change, and the tray icon is no window.
// Qt 6.5 made the second a setting of its own, on by default, that the first no longer turns off.
// Called once the application object exists.
void keepRunningUntilAskedToQuit();
