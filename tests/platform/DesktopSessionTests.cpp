/*
 * Exercises the installing, enabling, disabling and refreshing of the GNOME Shell extension
 * against real files and GSettings. The helpers read and write the shell's list of enabled
 * extensions directly, so the tests check the platform code's effect without relying on its own
 * reading of that list. Expected file contents are built from the resources in the build
 * directory, in the style that suits a shell's major version. Settings and installed files outlive
 * a single test within the process, so each test that depends on them first sets its own starting
 * state.
 */
#include "platform/DesktopSession.h"
#include "platform/Folders.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;

// Copies the names into strings before freeing the array GSettings allocated, so the result owns
// its data. The array ends with a null pointer; an empty list is that terminator alone and gives
// an empty vector. g_settings_new aborts the process when the org.gnome.shell schema is not
// installed.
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

// Replaces the whole list rather than adding to it. The copy exists to take the closing null
// pointer that g_settings_set_strv needs to find the end of the array.
void setEnabledExtensions(const std::vector<const char*>& names) {
    std::vector<const char*> list = names;
    list.push_back(nullptr);
    GSettings* settings = g_settings_new("org.gnome.shell");
    g_settings_set_strv(settings, "enabled-extensions", list.data());
    g_object_unref(settings);
}

// The major version of the installed GNOME Shell (43 on Debian 12, 48 on Debian 13); 0 without one.
int installedShellMajor() {
    // g_spawn_sync takes a non-const argument vector, hence the casts on the literals.
    gchar* argv[] = {const_cast<gchar*>("gnome-shell"), const_cast<gchar*>("--version"), nullptr};
    gchar* output = nullptr;
    gint status = 0;
    int major = 0;
    // A program that cannot be started makes this false and leaves major at 0.
    if (g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output, nullptr, &status,
                     nullptr) &&
        output != nullptr) {
        // Reads only the digits up to the first dot, so "GNOME Shell 43.9" gives 43. Output of
        // another form matches nothing and also leaves 0.
        std::sscanf(output, "GNOME Shell %d", &major);
    }
    g_free(output);
    return major;
}

// The extension's files come from the installed resources; enabling keeps the user's other
// extensions and lists ours once; disabling takes only ours off.
TEST(GnomeShellExtension, InstallsEnablesAndDisablesKeepingTheUsersOtherExtensions) {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    ::setenv("WAYLAND_DISPLAY", "no-such-compositor", 1);
    // The memory backend set above keeps the changes out of the user's stored settings. GLib picks
    // its default backend once per process, so the variable has to be set before the first
    // GSettings object is made.
    const fs::path source = fs::path(NIMBREL_BUILD_DIR) / "share" / "nimbrel" / "gnome-shell" /
                            platform::kGnomeShellExtensionUuid;
    ASSERT_TRUE(fs::exists(source / "stage.js"));
    // A foreign entry is there from the start, so that losing or reordering it would show in the
    // comparisons below.
    setEnabledExtensions({"other@example.com"});
    EXPECT_FALSE(platform::readDesktopSession().gnomeShellExtensionOn);
    EXPECT_EQ(platform::chooseStageSurface(platform::readDesktopSession()),
              platform::StageSurface::stillPicture);

    // Enabled twice on purpose: the second call must succeed too, and the exact list compared
    // below would reveal a duplicate entry.
    ASSERT_TRUE(platform::setGnomeShellExtensionEnabled(source, true));
    ASSERT_TRUE(platform::setGnomeShellExtensionEnabled(source, true));
    const fs::path installed =
        platform::dataHomeDirectory() / "gnome-shell" / "extensions" / platform::kGnomeShellExtensionUuid;
    // In the style of this machine's GNOME Shell (no shell on the bus): Debian 12's 43 loads
    // extensions in the style before modules, Debian 13's 48 as modules.
    const int major = installedShellMajor();
    // Without this stop, a major of 0 would count as older than the module style and the checks
    // below would compare against the legacy files.
    ASSERT_GT(major, 0) << "no gnome-shell --version";
    const bool module = major >= platform::kGnomeShellModuleExtensionsSince;
    // The installed script is one file made of two, entry first: for shell 43 it is
    // extension-legacy.js followed directly by stage.js, with nothing between them.
    EXPECT_EQ(test_support::slurp(installed / "extension.js"),
              test_support::slurp(source / (module ? "extension-module.js" : "extension-legacy.js")) +
                  test_support::slurp(source / "stage.js"));
    EXPECT_EQ(test_support::slurp(installed / "metadata.json"),
              test_support::slurp(source / (module ? "metadata-module.json" : "metadata-legacy.json")));
    EXPECT_EQ(enabledExtensions(),
              (std::vector<std::string>{"other@example.com", platform::kGnomeShellExtensionUuid}));
    const platform::DesktopSessionFacts on = platform::readDesktopSession();
    EXPECT_TRUE(on.gnomeShellExtensionOn);
    EXPECT_EQ(platform::chooseStageSurface(on), platform::StageSurface::gnomeShellExtension);

    ASSERT_TRUE(platform::setGnomeShellExtensionEnabled(source, false));
    // Compares the full list, so both the removal of our entry and the survival of the other one
    // are covered.
    EXPECT_EQ(enabledExtensions(), (std::vector<std::string>{"other@example.com"}));
    EXPECT_FALSE(platform::readDesktopSession().gnomeShellExtensionOn);

    // Nothing to install from: nothing is enabled.
    EXPECT_FALSE(platform::setGnomeShellExtensionEnabled(source / "missing", true));
    EXPECT_EQ(enabledExtensions(), (std::vector<std::string>{"other@example.com"}));
}

// Each shell gets the entry of its style, followed by the logic both share, and metadata naming the
// versions of that style.
TEST(GnomeShellExtension, EachShellGetsTheEntryAndMetadataOfItsStyle) {
    const fs::path source = fs::path(NIMBREL_BUILD_DIR) / "share" / "nimbrel" / "gnome-shell" /
                            platform::kGnomeShellExtensionUuid;
    const std::string logic = test_support::slurp(source / "stage.js");
    // Guards the comparisons below, which would prove little if stage.js were read as empty.
    ASSERT_NE(logic.find("class StageBackground"), std::string::npos);
    // 44 and 45 sit on either side of the change of style; 43 and 48 are the ends of the version
    // ranges the metadata names.
    const struct {
        int shell;
        const char* entry;
        const char* versions;
        const char* marker;
    } cases[] = {
        {43, "extension-legacy.js", "\"shell-version\": [\"43\", \"44\"]", "function init()"},
        {44, "extension-legacy.js", "\"shell-version\": [\"43\", \"44\"]", "function init()"},
        {45, "extension-module.js", "\"shell-version\": [\"45\", \"46\", \"47\", \"48\"]",
         "export default class"},
        {48, "extension-module.js", "\"shell-version\": [\"45\", \"46\", \"47\", \"48\"]",
         "export default class"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell);
        const std::optional<platform::GnomeShellExtensionFiles> files =
            platform::gnomeShellExtensionFiles(source, c.shell);
        // Fatal, because the optional is dereferenced right after.
        ASSERT_TRUE(files);
        EXPECT_EQ(files->extension, test_support::slurp(source / c.entry) + logic);
        EXPECT_NE(files->extension.find(c.marker), std::string::npos);
        EXPECT_NE(files->metadata.find(c.versions), std::string::npos) << files->metadata;
        EXPECT_NE(files->metadata.find(platform::kGnomeShellExtensionUuid), std::string::npos);
    }
    EXPECT_FALSE(platform::gnomeShellExtensionFiles(source / "missing", 43));
}

// A new version of Nimbrel brings the installed extension up to its own; one never installed stays so.
TEST(GnomeShellExtension, AnInstalledExtensionOfAnotherVersionIsRewritten) {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    const fs::path source = fs::path(NIMBREL_BUILD_DIR) / "share" / "nimbrel" / "gnome-shell" /
                            platform::kGnomeShellExtensionUuid;
    const fs::path installed =
        platform::dataHomeDirectory() / "gnome-shell" / "extensions" / platform::kGnomeShellExtensionUuid;
    // An earlier test may have left the extension in this same directory; removing a directory
    // that does not exist is no error.
    fs::remove_all(installed);
    // Having nothing to refresh counts as success, and must not create the directory.
    ASSERT_TRUE(platform::refreshGnomeShellExtension(source));
    EXPECT_FALSE(fs::exists(installed));

    fs::create_directories(installed);
    test_support::spit(installed / "metadata.json", "{\"uuid\": \"stage-background@nimbrel.com\"}");
    test_support::spit(installed / "extension.js", "function init() {}\n");
    ASSERT_TRUE(platform::refreshGnomeShellExtension(source));
    // The expected contents come from the same function the previous test checks against the
    // resource files, here for the shell installed on this machine.
    const std::optional<platform::GnomeShellExtensionFiles> files =
        platform::gnomeShellExtensionFiles(source, installedShellMajor());
    ASSERT_TRUE(files);
    EXPECT_EQ(test_support::slurp(installed / "extension.js"), files->extension);
    EXPECT_EQ(test_support::slurp(installed / "metadata.json"), files->metadata);
}

} // namespace
