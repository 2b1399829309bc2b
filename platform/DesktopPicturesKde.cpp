#include "platform/DesktopPicturesKde.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <nlohmann/json.hpp>

namespace platform {
namespace {

using json = nlohmann::json;

constexpr const char* kImagePlugin = "org.kde.image";
constexpr const char* kIdentityPrefix = "containment-";

// A JavaScript string literal: JSON's escaping with every non-ASCII character as \u, so no text of
// a path or plugin name can end the literal or change the script.
std::string scriptLiteral(const std::string& text) {
    return json(text).dump(-1, ' ', true, json::error_handler_t::replace);
}

std::optional<std::string> evaluate(const std::string& script, std::string& error) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.kde.plasmashell", "/PlasmaShell",
                                                       "org.kde.PlasmaShell", "evaluateScript");
    call << QString::fromStdString(script);
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, kDesktopServiceTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        error = reply.errorMessage().toStdString();
        if (error.empty()) {
            error = "the Plasma shell did not answer";
        }
        return std::nullopt;
    }
    if (reply.signature() != QLatin1String("s")) {
        error = "the Plasma shell answered with the type \"" + reply.signature().toStdString() +
                "\" instead of a string";
        noteDesktopServiceAnswer("kde", error);
        return std::nullopt;
    }
    return reply.arguments().first().toString().toStdString();
}

struct Containment {
    long long id = 0;
    int screen = -1;
    std::string plugin;
    std::string image;
    std::string fillMode;
};

std::vector<Containment> readContainments() {
    std::string error;
    const auto output = evaluate(DesktopPicturesKde::readScript(), error);
    if (!output) {
        return {};
    }
    const json list = json::parse(*output, nullptr, false);
    if (!list.is_array()) {
        return {};
    }
    std::vector<Containment> result;
    for (const auto& item : list) {
        if (!item.is_object() || !item.value("id", json()).is_number_integer() ||
            !item.value("screen", json()).is_number_integer()) {
            continue;
        }
        Containment c;
        c.id = item["id"].get<long long>();
        c.screen = item["screen"].get<int>();
        const auto text = [&item](const char* key) {
            const json value = item.value(key, json());
            if (value.is_string()) {
                return value.get<std::string>();
            }
            return value.is_number_integer() ? std::to_string(value.get<long long>()) : std::string();
        };
        c.plugin = text("plugin");
        c.image = text("image");
        c.fillMode = text("fillMode");
        if (c.screen >= 0) {
            result.push_back(std::move(c));
        }
    }
    return result;
}

std::optional<long long> containmentId(const DesktopScreen& screen) {
    if (!screen.identity.starts_with(kIdentityPrefix)) {
        return std::nullopt;
    }
    try {
        std::size_t used = 0;
        const std::string digits = screen.identity.substr(std::char_traits<char>::length(kIdentityPrefix));
        const long long id = std::stoll(digits, &used);
        return used == digits.size() ? std::optional<long long>(id) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The image plugin's FillMode: 0 stretch, 1 fit, 2 crop, 3–5 tiled, 6 centred.
void scalingFromFillMode(const std::string& fillMode, DesktopPictureOptions& options) {
    if (fillMode == "0") {
        options.scaling = PictureScaling::axesIndependently;
    } else if (fillMode == "1") {
        options.scaling = PictureScaling::proportionallyUpOrDown;
        options.allowClipping = false;
    } else if (fillMode == "3" || fillMode == "4" || fillMode == "5" || fillMode == "6") {
        options.scaling = PictureScaling::none;
    } else {
        options.scaling = PictureScaling::proportionallyUpOrDown;
        options.allowClipping = true;
    }
}

std::string fillModeFromScaling(const DesktopPictureOptions& options) {
    switch (options.scaling) {
    case PictureScaling::axesIndependently:
        return "0";
    case PictureScaling::none:
        return "6";
    case PictureScaling::proportionallyDown:
        return "1";
    case PictureScaling::proportionallyUpOrDown:
        break;
    }
    return options.allowClipping ? "2" : "1";
}

bool isFillMode(const std::string& text) {
    return text.size() == 1 && text[0] >= '0' && text[0] <= '6';
}

} // namespace

std::string DesktopPicturesKde::readScript() {
    return "var out = [];\n"
           "var ds = desktops();\n"
           "for (var i = 0; i < ds.length; i++) {\n"
           "  var d = ds[i];\n"
           "  var plugin = d.wallpaperPlugin;\n"
           "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
           "  out.push({id: d.id, screen: d.screen, plugin: String(plugin),\n"
           "            image: String(d.readConfig(\"Image\", \"\")), fillMode: "
           "String(d.readConfig(\"FillMode\", \"\"))});\n"
           "}\n"
           "print(JSON.stringify(out));\n";
}

std::string DesktopPicturesKde::setScript(long long containmentId, const std::string& plugin,
                                          const std::string& imageUri, const std::string& fillMode) {
    return "var d = desktopById(" + std::to_string(containmentId) +
           ");\n"
           "if (d) {\n"
           "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
           "  d.writeConfig(\"Image\", " +
           scriptLiteral(imageUri) +
           ");\n"
           "  d.writeConfig(\"FillMode\", " +
           fillMode +
           ");\n"
           "  d.wallpaperPlugin = " +
           scriptLiteral(plugin) +
           ";\n"
           "  print(\"ok\");\n"
           "}\n";
}

std::vector<DesktopScreen> DesktopPicturesKde::screens() {
    std::vector<DesktopScreen> result;
    for (const auto& c : readContainments()) {
        result.push_back(
            {"screen " + std::to_string(c.screen), kIdentityPrefix + std::to_string(c.id), c.screen});
    }
    return result;
}

std::optional<DesktopPicture> DesktopPicturesKde::picture(const DesktopScreen& screen) {
    const auto id = containmentId(screen);
    if (!id) {
        return std::nullopt;
    }
    for (const auto& c : readContainments()) {
        if (c.id != *id) {
            continue;
        }
        DesktopPicture picture;
        picture.path = pathFromPictureLocation(c.image);
        if (picture.path.empty()) {
            return std::nullopt;
        }
        picture.options.native["wallpaperPlugin"] = c.plugin;
        picture.options.native["FillMode"] = c.fillMode;
        scalingFromFillMode(c.fillMode, picture.options);
        return picture;
    }
    return std::nullopt;
}

SetPictureResult DesktopPicturesKde::setPicture(const DesktopScreen& screen, const DesktopPicture& picture) {
    const auto id = containmentId(screen);
    if (!id) {
        return {false, "unknown screen"};
    }
    const std::string uri = fileUriFromPath(picture.path);
    if (uri.empty()) {
        return {false, "not an absolute picture path"};
    }
    const auto& native = picture.options.native;
    std::string plugin = kImagePlugin;
    if (const auto found = native.find("wallpaperPlugin"); found != native.end() && !found->second.empty()) {
        plugin = found->second;
    }
    std::string fillMode = fillModeFromScaling(picture.options);
    if (const auto found = native.find("FillMode"); found != native.end() && isFillMode(found->second)) {
        fillMode = found->second;
    }
    std::string error;
    const auto output = evaluate(setScript(*id, plugin, uri, fillMode), error);
    if (!output) {
        return {false, error};
    }
    if (output->find("ok") == std::string::npos) {
        return {false, "the desktop containment is gone"};
    }
    return {true, {}};
}

} // namespace platform
