#pragma once

#include <span>
#include <string_view>

namespace platform {

// Puts Qt's own texts (dialog buttons, file panels, message boxes) in the application's language:
// installs "qtbase_<name>.qm" from Qt's translations folder in place of the ones installed before.
// An empty name, or one whose file is missing, leaves Qt's English texts; false when a named file
// could not be loaded. Needs the application object; main thread.
bool useQtTranslations(std::string_view name);

// Qt's side of the application's language: Qt's own texts from `translationName` (as useQtTranslations),
// dates, numbers and sizes in Qt's dialogs written the way `localeName` ("de_DE") writes them, and, in a
// GUI application, `fontFamilies` (first choice first) as the application's font at its current size.
// Main thread.
bool useQtLanguage(std::string_view translationName, std::string_view localeName,
                   std::span<const std::string_view> fontFamilies);

} // namespace platform
