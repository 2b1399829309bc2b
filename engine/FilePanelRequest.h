#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// The items chosen in an open panel; empty when the user cancelled.
using FilePanelChosen = std::function<void(std::vector<std::filesystem::path>)>;
