#pragma once

// What the Plasma desktop tests ask of Plasma's shell and read off the screen: its scripting, the
// desktop's wallpaper as the backend records it, the engine's frames for our plugin, and pictures
// compared within a tolerance.

#include "platform/DesktopPictures.h"
#include "platform/DesktopPicturesKde.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QRect>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plasma_test {

namespace fs = std::filesystem;

// The KDE daemon of the installed Plasma (kded6 on Plasma 6, kded5 on Plasma 5.27), where the tray's
// StatusNotifierWatcher lives; empty when there is none.
inline QString kdedProgram() {
    for (const char* program : {"/usr/bin/kded6", "/usr/bin/kded5"}) {
        if (fs::exists(program)) {
            return program;
        }
    }
    return {};
}

// The session's Plasma major version, as Plasma's session start puts it in KDE_SESSION_VERSION.
inline const char* plasmaSessionVersion() {
    return kdedProgram().contains("kded6") ? "6" : "5";
}

inline std::optional<std::string> evaluate(const std::string& script) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.kde.plasmashell", "/PlasmaShell",
                                                       "org.kde.PlasmaShell", "evaluateScript");
    call << QString::fromStdString(script);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().first().toString().toStdString();
}

// The first desktop containment's wallpaper as the backend records it.
inline std::optional<platform::DesktopPicture> wallpaper() {
    platform::DesktopPicturesKde kde;
    const std::vector<platform::DesktopScreen> screens = kde.screens();
    if (screens.empty()) {
        return std::nullopt;
    }
    return kde.picture(screens.front());
}

inline std::string pluginOf(const std::optional<platform::DesktopPicture>& picture) {
    if (!picture) {
        return "(none)";
    }
    const auto found = picture->options.native.find("wallpaperPlugin");
    return found == picture->options.native.end() ? "(none)" : found->second;
}

inline std::string describe(const std::optional<platform::DesktopPicture>& picture) {
    if (!picture) {
        return "(no wallpaper)";
    }
    std::string text = "path " + picture->path.string();
    for (const auto& [key, value] : picture->options.native) {
        text += "; " + key + " = " + value;
    }
    return text;
}

// The share of pixels in `area` that differ by more than a small tolerance between two screens.
inline double changedShare(const QImage& a, const QImage& b, const QRect& area) {
    int changed = 0;
    int all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d =
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            changed += d > 24 ? 1 : 0;
            ++all;
        }
    }
    return all == 0 ? 0 : static_cast<double>(changed) / all;
}

// The name of the newest frame file of screen 0's frames folder; empty when there is none.
inline std::string newestFrame() {
    std::error_code error;
    std::string newest;
    for (const auto& entry : fs::directory_iterator(platform::plasmaWallpaperFramesFolder(0), error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("frame-") && name > newest) {
            newest = name;
        }
    }
    return newest;
}

inline bool near(QRgb pixel, QRgb expected) {
    return std::abs(qRed(pixel) - qRed(expected)) + std::abs(qGreen(pixel) - qGreen(expected)) +
               std::abs(qBlue(pixel) - qBlue(expected)) <=
           24;
}

// The newest frame of screen 0 as the plugin reads it; a null picture when there is none.
inline QImage newestFrameImage() {
    const std::string name = newestFrame();
    return name.empty()
               ? QImage()
               : QImage(QString::fromStdString((platform::plasmaWallpaperFramesFolder(0) / name).string()));
}

} // namespace plasma_test
