#pragma once

#include <filesystem>

// Where the running program finds the resources it ships with: <executable's folder>/../share/nimbrel,
// the installed layout (the build tree has the same one). Never the current working folder.
namespace ThemeResources {

// Empty when the executable's own path can't be read.
std::filesystem::path resourcesFolder();

// The built-in themes: the "themes" subfolder of the resources folder (empty when that is empty).
std::filesystem::path builtinThemesFolder();

} // namespace ThemeResources
