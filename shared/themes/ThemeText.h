#pragma once

#include <string>
#include <string_view>

// Text helpers of the theme code (ICU).
namespace ThemeText {

// Canonical composition (NFC); text that is not valid UTF-8 comes back unchanged.
std::string nfc(std::string_view text);

// The text without white space and line breaks at either end (Unicode White_Space).
std::string trimmed(std::string_view text);

// The path with "." and ".." parts and repeated or final "/" removed, read as text (no file is examined).
std::string standardizedPath(std::string_view path);

} // namespace ThemeText
