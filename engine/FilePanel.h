#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
};

// Runs an open panel and gives the chosen item, or none when the user cancels.
using FilePanelPresenter = std::function<std::optional<std::filesystem::path>(const FilePanelRequest&)>;

// The application-modal file dialog, brought to the front; `prepare` is given the dialog before it
// shows. Needs a widgets application; none without one. Main thread.
std::optional<std::filesystem::path> runOpenPanel(const FilePanelRequest& request,
                                                  const std::function<void(QWidget&)>& prepare = {});
