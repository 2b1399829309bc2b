#include "platform/DesktopSession.h"

#include "platform/Files.h"
#include "platform/Folders.h"

#include <gio/gio.h>
#include <wayland-client.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
namespace {

std::string lowerEnvironment(const char* name) {
    const char* value = std::getenv(name);
    std::string text = value != nullptr ? value : "";
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isWaylandSession() {
    const std::string type = lowerEnvironment("XDG_SESSION_TYPE");
    if (type == "x11") {
        return false;
    }
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return type == "wayland" || (display != nullptr && display[0] != '\0');
}

// Whether XDG_CURRENT_DESKTOP names `desktop` (lower case) among its entries.
bool namesDesktop(std::string_view desktop) {
    const std::string desktops = lowerEnvironment("XDG_CURRENT_DESKTOP");
    std::size_t start = 0;
    while (start <= desktops.size()) {
        const std::size_t end = std::min(desktops.find(':', start), desktops.size());
        if (desktops.compare(start, end - start, desktop) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool namesGnome() {
    return namesDesktop("gnome");
}

constexpr std::size_t kExtensionFileLimit = 1 << 20;

const std::filesystem::path& extensionFolderLeaf() {
    static const std::filesystem::path leaf =
        std::filesystem::path("gnome-shell") / "extensions" / kGnomeShellExtensionUuid;
    return leaf;
}

// GNOME Shell's settings; null where GNOME Shell is not installed.
GSettings* shellSettings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source != nullptr ? g_settings_schema_source_lookup(source, "org.gnome.shell", TRUE) : nullptr;
    if (schema == nullptr) {
        return nullptr;
    }
    const bool keys = g_settings_schema_has_key(schema, "enabled-extensions") &&
                      g_settings_schema_has_key(schema, "disable-user-extensions");
    g_settings_schema_unref(schema);
    return keys ? g_settings_new("org.gnome.shell") : nullptr;
}

// Enabled in GNOME Shell's settings, with user extensions allowed, and installed for the user or
// for everyone.
bool gnomeShellExtensionOn() {
    GSettings* settings = shellSettings();
    if (settings == nullptr) {
        return false;
    }
    gchar** enabled = g_settings_get_strv(settings, "enabled-extensions");
    bool on = !g_settings_get_boolean(settings, "disable-user-extensions") && enabled != nullptr &&
              g_strv_contains(enabled, kGnomeShellExtensionUuid);
    g_strfreev(enabled);
    g_object_unref(settings);
    if (!on) {
        return false;
    }
    std::error_code error;
    const std::filesystem::path metadata = extensionFolderLeaf() / "metadata.json";
    return std::filesystem::exists(dataHomeDirectory() / metadata, error) ||
           std::filesystem::exists(std::filesystem::path("/usr/share") / metadata, error);
}

// The major number in "GNOME Shell 43.9" or "45.2"; nullopt when there is none.
std::optional<int> majorVersionIn(const std::string& text) {
    const std::size_t digit = text.find_first_of("0123456789");
    if (digit == std::string::npos) {
        return std::nullopt;
    }
    int major = 0;
    for (std::size_t i = digit; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        major = major * 10 + (text[i] - '0');
        if (major > 100000) {
            return std::nullopt;
        }
    }
    return major;
}

// The running shell's ShellVersion property on the session bus.
std::optional<int> runningShellMajorVersion() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        return std::nullopt;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.gnome.Shell", "ShellVersion"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
    g_object_unref(bus);
    if (reply == nullptr) {
        return std::nullopt;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::optional<int> major;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        major = majorVersionIn(g_variant_get_string(value, nullptr));
    }
    g_variant_unref(value);
    g_variant_unref(reply);
    return major;
}

// The installed shell's answer to `gnome-shell --version`.
std::optional<int> installedShellMajorVersion() {
    gchar* argv[] = {const_cast<gchar*>("gnome-shell"), const_cast<gchar*>("--version"), nullptr};
    gchar* output = nullptr;
    gint status = 0;
    const gboolean ran = g_spawn_sync(
        nullptr, argv, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, &output, nullptr, &status, nullptr);
    std::optional<int> major;
    if (ran && g_spawn_check_wait_status(status, nullptr) && output != nullptr) {
        major = majorVersionIn(output);
    }
    g_free(output);
    return major;
}

std::filesystem::path installedExtensionFolder() {
    return dataHomeDirectory() / extensionFolderLeaf();
}

bool installExtensionFiles(const std::filesystem::path& source) {
    std::optional<int> major = runningShellMajorVersion();
    if (!major) {
        major = installedShellMajorVersion();
    }
    const std::optional<GnomeShellExtensionFiles> files =
        gnomeShellExtensionFiles(source, major.value_or(kGnomeShellModuleExtensionsSince));
    if (!files) {
        return false;
    }
    const std::filesystem::path target = installedExtensionFolder();
    std::error_code error;
    std::filesystem::create_directories(target, error);
    for (const auto& [name, bytes] :
         {std::pair{"metadata.json", &files->metadata}, std::pair{"extension.js", &files->extension}}) {
        const std::optional<std::string> installed =
            readFileBytes(target / name, kExtensionFileLimit, FileOwner::anyone);
        if ((!installed || *installed != *bytes) && !writeFileAtomically(target / name, *bytes)) {
            return false;
        }
    }
    return true;
}

struct GlobalSearch {
    const std::string* name = nullptr;
    bool found = false;
};

void onGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    auto* search = static_cast<GlobalSearch*>(data);
    search->found = search->found || *search->name == interface;
}

void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}

} // namespace

std::optional<GnomeShellExtensionFiles> gnomeShellExtensionFiles(const std::filesystem::path& source,
                                                                 int shellMajorVersion) {
    const bool module = shellMajorVersion >= kGnomeShellModuleExtensionsSince;
    const auto read = [&](const char* name) {
        return readFileBytes(source / name, kExtensionFileLimit, FileOwner::anyone);
    };
    const std::optional<std::string> entry = read(module ? "extension-module.js" : "extension-legacy.js");
    const std::optional<std::string> logic = read("stage.js");
    std::optional<std::string> metadata = read(module ? "metadata-module.json" : "metadata-legacy.json");
    if (!entry || !logic || !metadata) {
        return std::nullopt;
    }
    return GnomeShellExtensionFiles{std::move(*metadata), *entry + *logic};
}

bool refreshGnomeShellExtension(const std::filesystem::path& source) {
    std::error_code error;
    return !std::filesystem::exists(installedExtensionFolder() / "metadata.json", error) ||
           installExtensionFiles(source);
}

bool waylandGlobalOffered(const std::string& interfaceName) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return false;
    }
    GlobalSearch search{&interfaceName, false};
    static const wl_registry_listener listener{onGlobal, onGlobalRemoved};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &search);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return search.found;
}

void chooseQtInputMethod() {
    const char* method = std::getenv("QT_IM_MODULE");
    if (method != nullptr && method[0] != '\0') {
        return;
    }
    // Qt runs on Wayland where QT_QPA_PLATFORM names it first, or leaves the choice to Qt in a
    // Wayland session.
    const std::string platforms = lowerEnvironment("QT_QPA_PLATFORM");
    const bool qtOnWayland = platforms.empty() ? isWaylandSession() : platforms.rfind("wayland", 0) == 0;
    if (qtOnWayland && waylandDisplayOpens() && !waylandGlobalOffered("wl_seat")) {
        ::setenv("QT_IM_MODULE", "compose", 1);
    }
}

bool waylandDisplayOpens() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return false;
    }
    wl_display_disconnect(display);
    return true;
}

bool setGnomeShellExtensionEnabled(const std::filesystem::path& source, bool on) {
    GSettings* settings = shellSettings();
    if (settings == nullptr || (on && !installExtensionFiles(source))) {
        if (settings != nullptr) {
            g_object_unref(settings);
        }
        return false;
    }
    gchar** enabled = g_settings_get_strv(settings, "enabled-extensions");
    GStrvBuilder* builder = g_strv_builder_new();
    for (gchar** name = enabled; name != nullptr && *name != nullptr; ++name) {
        if (std::strcmp(*name, kGnomeShellExtensionUuid) != 0) {
            g_strv_builder_add(builder, *name);
        }
    }
    if (on) {
        g_strv_builder_add(builder, kGnomeShellExtensionUuid);
    }
    gchar** updated = g_strv_builder_end(builder);
    const bool written = g_settings_set_strv(settings, "enabled-extensions", updated);
    g_settings_sync();
    g_strfreev(updated);
    g_strv_builder_unref(builder);
    g_strfreev(enabled);
    g_object_unref(settings);
    return written;
}

DesktopSessionFacts readDesktopSession() {
    DesktopSessionFacts facts;
    facts.plasma = namesDesktop("kde");
    facts.wayland = isWaylandSession();
    if (!facts.wayland) {
        return facts;
    }
    facts.layerShell = waylandGlobalOffered("zwlr_layer_shell_v1");
    facts.gnomeShell = namesGnome();
    facts.gnomeShellExtensionOn = facts.gnomeShell && gnomeShellExtensionOn();
    return facts;
}

StageSurface chooseStageSurface(const DesktopSessionFacts& facts) {
    if (facts.plasma) {
        return StageSurface::plasmaWallpaper;
    }
    if (!facts.wayland) {
        return StageSurface::x11Window;
    }
    if (facts.layerShell) {
        return StageSurface::layerShell;
    }
    if (facts.gnomeShell && facts.gnomeShellExtensionOn) {
        return StageSurface::gnomeShellExtension;
    }
    return StageSurface::stillPicture;
}

namespace {

// Puts `windowClass` on nemo's ignored-desktop-handlers; false without nemo's settings.
bool writeNemoIgnoredHandler(const std::string& windowClass) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source != nullptr ? g_settings_schema_source_lookup(source, "org.nemo.desktop", TRUE) : nullptr;
    if (schema == nullptr) {
        return false;
    }
    const char* key = "ignored-desktop-handlers";
    const bool hasKey = g_settings_schema_has_key(schema, key) != 0;
    GSettings* settings = hasKey ? g_settings_new_full(schema, nullptr, nullptr) : nullptr;
    g_settings_schema_unref(schema);
    if (settings == nullptr) {
        return false;
    }
    gchar** handlers = g_settings_get_strv(settings, key);
    std::vector<const gchar*> list;
    bool listed = false;
    for (gchar** handler = handlers; handler != nullptr && *handler != nullptr; ++handler) {
        listed = listed || windowClass == *handler;
        list.push_back(*handler);
    }
    if (!listed) {
        list.push_back(windowClass.c_str());
        list.push_back(nullptr);
        g_settings_set_strv(settings, key, list.data());
        g_settings_sync();
    }
    g_strfreev(handlers);
    g_object_unref(settings);
    return true;
}

} // namespace

bool letNemoDrawBeside(const std::string& windowClass) {
    // GIO's modules use its shared session-bus connection, which by default raises SIGTERM in the
    // whole process when the bus goes away; the process ends on its own terms instead. The connection
    // is held until the work is done, so that every module takes this one.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus != nullptr) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
    }
    const bool done = writeNemoIgnoredHandler(windowClass);
    if (bus != nullptr) {
        g_object_unref(bus);
    }
    return done;
}

} // namespace platform
