#pragma once

#include <string_view>

namespace platform {

// Puts Qt's own texts (dialog buttons, file panels, message boxes) in the application's language:
// installs "qtbase_<name>.qm" from Qt's translations folder in place of the ones installed before.
// An empty name, or one whose file is missing, leaves Qt's English texts; false when a named file
// could not be loaded. Needs the application object; main thread.
bool useQtTranslations(std::string_view name);

} // namespace platform
