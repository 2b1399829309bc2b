#pragma once

class QFileDialog;

namespace platform {

// Makes Qt's own file dialog write file sizes and modification dates the way the application's locale
// (QLocale's default, set with the application's language) writes them. Qt's file list writes them in the
// process's system locale otherwise. Only Qt's own dialog has such a list; a desktop's native dialog
// keeps its own formats.
void useLanguageFormats(QFileDialog& dialog);

} // namespace platform
