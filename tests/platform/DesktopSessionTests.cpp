#include "platform/DesktopSession.h"
#include "platform/Folders.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> enabledExtensions() {
    GSettings* settings = g_settings_new("org.gnome.shell");
    gchar** names = g_settings_get_strv(settings, "enabled-extensions");
    std::vector<std::string> result;
    for (gchar** name = names; *name != nullptr; ++name) {
        result.emplace_back(*name);
    }
    g_strfreev(names);
    g_object_unref(settings);
    return result;
}

void setEnabledExtensions(const std::vector<const char*>& names) {
    std::vector<const char*> list = names;
    list.push_back(nullptr);
    GSettings* settings = g_settings_new("org.gnome.shell");
    g_settings_set_strv(settings, "enabled-extensions", list.data());
    g_object_unref(settings);
}

// The extension's files come from the installed resources; enabling keeps the user's other
// extensions and lists ours once; disabling takes only ours off.
TEST(GnomeShellExtension, InstallsEnablesAndDisablesKeepingTheUsersOtherExtensions) {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    ::setenv("WAYLAND_DISPLAY", "no-such-compositor", 1);
    const fs::path source = fs::path(NIMBREL_BUILD_DIR) / "share" / "nimbrel" / "gnome-shell" /
                            platform::kGnomeShellExtensionUuid;
    ASSERT_TRUE(fs::exists(source / "extension.js"));
    setEnabledExtensions({"other@example.com"});
    EXPECT_FALSE(platform::readDesktopSession().gnomeShellExtensionOn);
    EXPECT_EQ(platform::chooseStageSurface(platform::readDesktopSession()),
              platform::StageSurface::stillPicture);

    ASSERT_TRUE(platform::setGnomeShellExtensionEnabled(source, true));
    ASSERT_TRUE(platform::setGnomeShellExtensionEnabled(source, true));
    const fs::path installed =
        platform::dataHomeDirectory() / "gnome-shell" / "extensions" / platform::kGnomeShellExtensionUuid;
    EXPECT_EQ(test_support::slurp(installed / "extension.js"), test_support::slurp(source / "extension.js"));
    EXPECT_EQ(test_support::slurp(installed / "metadata.json"),
              test_support::slurp(source / "metadata.json"));
    EXPECT_EQ(enabledExtensions(),
              (std::vector<std::string>{"other@example.com", platform::kGnomeShellExtensionUuid}));
    const platform::DesktopSessionFacts on = platform::readDesktopSession();
    EXPECT_TRUE(on.gnomeShellExtensionOn);
    EXPECT_EQ(platform::chooseStageSurface(on), platform::StageSurface::gnomeShellExtension);

    ASSERT_TRUE(platform::setGnomeShellExtensionEnabled(source, false));
    EXPECT_EQ(enabledExtensions(), (std::vector<std::string>{"other@example.com"}));
    EXPECT_FALSE(platform::readDesktopSession().gnomeShellExtensionOn);

    // Nothing to install from: nothing is enabled.
    EXPECT_FALSE(platform::setGnomeShellExtensionEnabled(source / "missing", true));
    EXPECT_EQ(enabledExtensions(), (std::vector<std::string>{"other@example.com"}));
}

} // namespace
