#include "shared/themes/ThemeResources.h"

namespace ThemeResources {

std::filesystem::path resourcesFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty() || !exe.is_absolute()) {
        return {};
    }
    return (exe.parent_path() / ".." / "share" / "nimbrel").lexically_normal();
}

std::filesystem::path builtinThemesFolder() {
    const std::filesystem::path resources = resourcesFolder();
    return resources.empty() ? resources : resources / "themes";
}

} // namespace ThemeResources
