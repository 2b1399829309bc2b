#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

// What an open panel asks the user to choose: one file, one folder or one of either.
struct FilePanelRequest {
    std::string title;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    // Name patterns ("*.png") of the files offered; empty: every file.
    std::vector<std::string> namePatterns;
    // The kind of those files as the panel's filter names it before the patterns ("Images (*.png)").
    std::string filterName{};
    // The folder the panel opens in; empty or no folder: the user's home (never the working folder,
    // which is "/" for a program started from the menu).
    std::filesystem::path folder{};
    // Several files at once (files only).
    bool multipleFiles = false;
};

// Runs an open panel and gives the chosen item, or none when the user cancels: the tests' stand-in
// for the dialog, which answers at once.
using FilePanelPresenter = std::function<std::optional<std::filesystem::path>(const FilePanelRequest&)>;

// The items chosen in an open panel; empty when the user cancelled.
using FilePanelChosen = std::function<void(std::vector<std::filesystem::path>)>;

// Opens the application-modal file dialog, brought to the front, and returns at once: `chosen` gets
// the choice on the main thread once the user closes the panel. No loop of its own runs, so the
// studio's commands, the timers and the stages go on at the top level while it shows. `prepare` is
// given the dialog before it shows. Needs a widgets application; without one `chosen` gets nothing
// at once and no dialog is returned. The dialog deletes itself once closed. Main thread.
QFileDialog* openFilePanel(const FilePanelRequest& request, FilePanelChosen chosen,
                           const std::function<void(QWidget&)>& prepare = {});
