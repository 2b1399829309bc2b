/*
 * Derives both folders from the platform's resources directory; an empty one stays empty, as
 * "themes" alone would be relative.
 */
#include "shared/themes/ThemeResources.h"

#include "platform/Files.h"

namespace ThemeResources {

std::filesystem::path resourcesFolder() {
    return platform::resourcesDirectory();
}

std::filesystem::path builtinThemesFolder() {
    const std::filesystem::path resources = resourcesFolder();
    return resources.empty() ? resources : resources / "themes";
}

} // namespace ThemeResources
