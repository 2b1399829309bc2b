#include "platform/DesktopPicturesXfce.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QVariantMap>

#include <set>

namespace platform {
namespace {

constexpr const char* kChannel = "xfce4-desktop";

QDBusMessage xfconfCall(const char* method) {
    return QDBusMessage::createMethodCall("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", method);
}

bool send(QDBusMessage call, std::string& error) {
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, kDesktopServiceTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    error = reply.errorMessage().toStdString();
    if (error.empty()) {
        error = "xfconf did not answer";
    }
    return false;
}

// Every property under /backdrop; empty when xfconf can't be reached.
QVariantMap backdropProperties() {
    QDBusMessage call = xfconfCall("GetAllProperties");
    call << QString(kChannel) << QString("/backdrop");
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, kDesktopServiceTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    // Only xfconf's own dictionary of variants is read: another type (an older or foreign service
    // on its name) would be taken apart as one it is not.
    if (reply.signature() != QLatin1String("a{sv}")) {
        noteDesktopServiceAnswer("xfce", "xfconf answered GetAllProperties with the type \"" +
                                             reply.signature().toStdString() + "\" instead of a{sv}");
        return {};
    }
    const QVariant first = reply.arguments().first();
    if (first.canConvert<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(first.value<QDBusArgument>());
    }
    return first.toMap();
}

// "/backdrop/screen0/monitorHDMI-1/workspace0" from a property below it, and the monitor's name.
const QRegularExpression& placePattern() {
    static const QRegularExpression pattern(
        "^(/backdrop/screen[0-9]+/monitor([^/]+)/workspace[0-9]+)/[^/]+$");
    return pattern;
}

bool isPlace(const DesktopScreen& screen) {
    const auto match = placePattern().match(QString::fromStdString(screen.identity) + "/last-image");
    return match.hasMatch() && match.captured(1).toStdString() == screen.identity;
}

// image-style: 0 none, 1 centred, 2 tiled, 3 stretched, 4 scaled, 5 zoomed, 6 spanning screens.
void scalingFromStyle(int style, DesktopPictureOptions& options) {
    switch (style) {
    case 1:
    case 2:
        options.scaling = PictureScaling::none;
        break;
    case 3:
        options.scaling = PictureScaling::axesIndependently;
        break;
    case 4:
        options.scaling = PictureScaling::proportionallyUpOrDown;
        options.allowClipping = false;
        break;
    default:
        options.scaling = PictureScaling::proportionallyUpOrDown;
        options.allowClipping = true;
        break;
    }
}

int styleFromScaling(const DesktopPictureOptions& options) {
    switch (options.scaling) {
    case PictureScaling::axesIndependently:
        return 3;
    case PictureScaling::none:
        return 1;
    case PictureScaling::proportionallyDown:
        return 4;
    case PictureScaling::proportionallyUpOrDown:
        break;
    }
    return options.allowClipping ? 5 : 4;
}

std::optional<int> parsedStyle(const std::string& text) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '6') {
        return text[0] - '0';
    }
    return std::nullopt;
}

} // namespace

std::vector<DesktopScreen> DesktopPicturesXfce::screens() {
    std::set<std::string> seen;
    std::vector<DesktopScreen> result;
    const QVariantMap properties = backdropProperties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const auto match = placePattern().match(it.key());
        if (!match.hasMatch()) {
            continue;
        }
        const std::string identity = match.captured(1).toStdString();
        if (seen.insert(identity).second) {
            result.push_back({match.captured(2).toStdString(), identity, -1});
        }
    }
    return result;
}

std::optional<DesktopPicture> DesktopPicturesXfce::picture(const DesktopScreen& screen) {
    if (!isPlace(screen)) {
        return std::nullopt;
    }
    const QVariantMap properties = backdropProperties();
    const QString base = QString::fromStdString(screen.identity);
    const QVariant image = properties.value(base + "/last-image");
    if (image.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    DesktopPicture picture;
    picture.path = pathFromPictureLocation(image.toString().toStdString());
    if (picture.path.empty()) {
        return std::nullopt;
    }
    const QVariant style = properties.value(base + "/image-style");
    bool isNumber = false;
    const int styleValue = style.toInt(&isNumber);
    if (style.isValid() && isNumber) {
        picture.options.native["image-style"] = std::to_string(styleValue);
        scalingFromStyle(styleValue, picture.options);
    }
    return picture;
}

SetPictureResult DesktopPicturesXfce::setPicture(const DesktopScreen& screen, const DesktopPicture& picture) {
    if (!isPlace(screen)) {
        return {false, "unknown screen"};
    }
    if (!picture.path.is_absolute()) {
        return {false, "not an absolute picture path"};
    }
    int style = styleFromScaling(picture.options);
    if (const auto found = picture.options.native.find("image-style");
        found != picture.options.native.end()) {
        style = parsedStyle(found->second).value_or(style);
    }
    const QString base = QString::fromStdString(screen.identity);
    std::string error;
    QDBusMessage setStyle = xfconfCall("SetProperty");
    setStyle << QString(kChannel) << base + "/image-style" << QVariant::fromValue(QDBusVariant(style));
    QDBusMessage setImage = xfconfCall("SetProperty");
    setImage << QString(kChannel) << base + "/last-image"
             << QVariant::fromValue(QDBusVariant(QString::fromStdString(picture.path.string())));
    if (!send(setStyle, error) || !send(setImage, error)) {
        return {false, error};
    }
    return {true, {}};
}

} // namespace platform
