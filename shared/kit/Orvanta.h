#pragma once

#include "shared/kit/OrvantaConfig.h"

#include <filesystem>
#include <functional>
#include <optional>

// The kit's entry points: the process's one configuration, its folders and test mode.
// Every member may be called from any thread unless it says otherwise.
namespace Orvanta {

// A copy of the stored configuration; before anything is stored, the one detected from the main bundle.
OrvantaConfig config();

// Replaces the stored configuration as a whole and reloads the crash reporter's settings.
void configure(OrvantaConfig config);

// Replaces only the texts of the stored configuration (after a language change, main thread).
void updateStrings(OrvantaStrings strings);

// Stores the configuration and brings up the kit's services: the crash reporter's settings, the log
// file with its start-up banner, then once per process the crash handlers and either the upload of
// pending crash reports (reporting on) or their deletion; the updater's relaunch handlers (an absent
// one keeps the handler stored before), the updater, and the move offer when asked. Main thread.
void start(OrvantaConfig config, bool promptMoveToApplications = false,
           std::function<bool()> canRelaunchSafely = {}, std::function<void()> willRelaunchForUpdate = {});

// Test mode: the environment variable ORVANTA_TEST_MODE is exactly "1". Asked anew at each call.
bool isRunningTests();

// In test mode the file named by NIMBREL_TEST_CA_FILE, the only certificate authority the kit's
// requests then trust; none otherwise.
std::optional<std::filesystem::path> testCertificateAuthorityFile();

// The folder below which test mode keeps the kit's files: the override when one is set (returned
// as it is), else a private folder of this process made in the system's temporary folder (mode 0700,
// unpredictable name, checked to be a directory of ours and no symbolic link; made again when it
// no longer is).
std::filesystem::path testRootDirectory();
void setTestRootDirectoryOverride(std::optional<std::filesystem::path> directory);

// The kit's support folder ($XDG_DATA_HOME/<supportFolderName>; "Support" below the test root in
// test mode) and logs folder ($XDG_STATE_HOME/<supportFolderName>/logs; "Logs" below the test root).
// Created (mode 0700) on every call; a failure is ignored and the path returned all the same.
std::filesystem::path supportDirectoryURL();
std::filesystem::path logsDirectoryURL();

} // namespace Orvanta
