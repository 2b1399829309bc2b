#include "platform/DesktopPicturesGnome.h"
#include "platform/WorkQueue.h"

#include <gio/gio.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace platform {
namespace {

struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

std::string stringKey(GSettings* settings, const char* key) {
    GText value(g_settings_get_string(settings, key));
    return value ? std::string(value.get()) : std::string();
}

bool optionInRange(GSettings* settings, const std::string& option) {
    GSettingsSchema* schema = nullptr;
    g_object_get(settings, "settings-schema", &schema, nullptr);
    if (!schema) {
        return false;
    }
    GSettingsSchemaKey* key = g_settings_schema_get_key(schema, "picture-options");
    GVariant* value = g_variant_ref_sink(g_variant_new_string(option.c_str()));
    const bool inRange = g_settings_schema_key_range_check(key, value);
    g_variant_unref(value);
    g_settings_schema_key_unref(key);
    g_settings_schema_unref(schema);
    return inRange;
}

// "picture-options" as the desktop-independent scaling.
void scalingFromOptions(const std::string& option, DesktopPictureOptions& options) {
    if (option == "scaled") {
        options.scaling = PictureScaling::proportionallyUpOrDown;
        options.allowClipping = false;
    } else if (option == "stretched") {
        options.scaling = PictureScaling::axesIndependently;
    } else if (option == "centered" || option == "wallpaper") {
        options.scaling = PictureScaling::none;
    } else {
        options.scaling = PictureScaling::proportionallyUpOrDown;
        options.allowClipping = true;
    }
}

const char* optionsFromScaling(const DesktopPictureOptions& options) {
    switch (options.scaling) {
    case PictureScaling::axesIndependently:
        return "stretched";
    case PictureScaling::none:
        return "centered";
    case PictureScaling::proportionallyDown:
        return "scaled";
    case PictureScaling::proportionallyUpOrDown:
        break;
    }
    return options.allowClipping ? "zoom" : "scaled";
}

// Waits for the settings to reach their store, but no longer than the service timeout: a hung
// dconf service must not hold the caller.
bool syncWithTimeout() {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done] {
        nameCurrentThread("GSettingsSync");
        g_settings_sync();
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::milliseconds(kDesktopServiceTimeoutMs)) ==
           std::future_status::ready;
}

} // namespace

DesktopPicturesGnome::DesktopPicturesGnome(const GSettingsBackground& where) : where_(where) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, where_.schema, TRUE) : nullptr;
    if (!schema) {
        return;
    }
    if (g_settings_schema_has_key(schema, where_.pictureKey) &&
        g_settings_schema_has_key(schema, "picture-options")) {
        hasDarkUri_ = where_.darkKey != nullptr && g_settings_schema_has_key(schema, where_.darkKey);
        settings_ = g_settings_new_full(schema, nullptr, nullptr);
    }
    g_settings_schema_unref(schema);
}

DesktopPicturesGnome::~DesktopPicturesGnome() {
    if (settings_) {
        g_object_unref(settings_);
    }
}

std::string DesktopPicturesGnome::location(const std::filesystem::path& path) const {
    if (where_.pathKey) {
        return path.is_absolute() ? path.string() : std::string();
    }
    return fileUriFromPath(path);
}

std::vector<DesktopScreen> DesktopPicturesGnome::screens() {
    if (!settings_) {
        return {};
    }
    return {{"All monitors", where_.schema, -1}};
}

std::optional<DesktopPicture> DesktopPicturesGnome::picture(const DesktopScreen& screen) {
    if (!settings_ || screen.identity != where_.schema) {
        return std::nullopt;
    }
    DesktopPicture picture;
    picture.path = pathFromPictureLocation(stringKey(settings_, where_.pictureKey));
    if (picture.path.empty()) {
        return std::nullopt;
    }
    if (hasDarkUri_) {
        picture.darkPath = pathFromPictureLocation(stringKey(settings_, where_.darkKey));
    }
    const std::string option = stringKey(settings_, "picture-options");
    picture.options.native["picture-options"] = option;
    scalingFromOptions(option, picture.options);
    return picture;
}

SetPictureResult DesktopPicturesGnome::setPicture(const DesktopScreen& screen,
                                                  const DesktopPicture& picture) {
    if (!settings_) {
        return {false, std::string("the background settings are not installed: ") + where_.schema};
    }
    if (screen.identity != where_.schema) {
        return {false, "unknown screen"};
    }
    if (picture.path.empty()) {
        // No picture: the desktop's own default background, as before any was chosen.
        g_settings_delay(settings_);
        g_settings_reset(settings_, where_.pictureKey);
        if (hasDarkUri_) {
            g_settings_reset(settings_, where_.darkKey);
        }
        g_settings_reset(settings_, "picture-options");
        g_settings_apply(settings_);
        if (!syncWithTimeout()) {
            return {false, "the settings service did not answer in time"};
        }
        return {true, {}};
    }
    const std::string value = location(picture.path);
    if (value.empty()) {
        return {false, "not an absolute picture path"};
    }
    const std::string darkUri = picture.darkPath.empty() ? value : location(picture.darkPath);
    // GSettings keeps text only: a plain path that is not UTF-8 (MATE's key) can't be stored as it
    // is; refused here rather than by GLib's checks.
    if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr) ||
        !g_utf8_validate(darkUri.data(), static_cast<gssize>(darkUri.size()), nullptr)) {
        return {false, "the picture's path is not UTF-8 text, which the background settings can't hold"};
    }
    // A recorded option the schema does not know gives way to the scaling's own value.
    std::string option = optionsFromScaling(picture.options);
    if (const auto native = picture.options.native.find("picture-options");
        native != picture.options.native.end() && optionInRange(settings_, native->second)) {
        option = native->second;
    }
    // One change for the keys, so the desktop never shows a half-set background.
    g_settings_delay(settings_);
    bool ok = g_settings_set_string(settings_, where_.pictureKey, value.c_str());
    if (hasDarkUri_ && !darkUri.empty()) {
        ok = g_settings_set_string(settings_, where_.darkKey, darkUri.c_str()) && ok;
    }
    ok = g_settings_set_string(settings_, "picture-options", option.c_str()) && ok;
    g_settings_apply(settings_);
    if (!ok) {
        return {false, "the background settings refused the picture"};
    }
    if (!syncWithTimeout()) {
        return {false, "the settings service did not answer in time"};
    }
    return {true, {}};
}

} // namespace platform
