#pragma once

#include "engine/FilePanelRequest.h"

#include <filesystem>
#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

// Runs an open panel and gives the chosen item, or none when the user cancels: the tests' stand-in
// for the dialog, which answers at once.
using FilePanelPresenter = std::function<std::optional<std::filesystem::path>(const FilePanelRequest&)>;

// Opens the application-modal file dialog, brought to the front, and returns at once: `chosen` gets
// the choice on the main thread once the user closes the panel. No loop of its own runs, so the
// studio's commands, the timers and the stages go on at the top level while it shows. `prepare` is
// given the dialog before it shows. Needs a widgets application; without one `chosen` gets nothing
// at once and no dialog is returned. The dialog deletes itself once closed. Main thread.
QFileDialog* openFilePanel(const FilePanelRequest& request, FilePanelChosen chosen,
                           const std::function<void(QWidget&)>& prepare = {});
