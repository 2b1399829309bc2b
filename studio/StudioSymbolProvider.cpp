/*
 * Answers image requests from QML by looking up an SVG resource, putting the colour into its text
 * and rendering it into a fresh transparent image. The name and colour are checked before the
 * resource path is built. A request that fails at any of these steps ends in a null image.
 */
#include "studio/StudioSymbolProvider.h"

#include "studio/StudioBrandIconBadge.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

constexpr int kDefaultSymbolPixels = 24;

// Takes "star.fill" but not "Star", "a..b" or a name with a slash, so a name can't lead into
// another folder.
bool isSymbolName(const QString& name) {
    static const QRegularExpression pattern("^[a-z0-9]+(\\.[a-z0-9]+)*$");
    return pattern.match(name).hasMatch();
}

bool isRgbHex(const QString& text) {
    static const QRegularExpression pattern("^[0-9a-fA-F]{6}$");
    return pattern.match(text).hasMatch();
}

} // namespace

StudioSymbolProvider::StudioSymbolProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QByteArray StudioSymbolProvider::symbolSVG(const QString& name, const QString& rgbHex) {
    if (!isSymbolName(name) || !isRgbHex(rgbHex)) {
        return {};
    }
    QFile file(":/qt/qml/Nimbrel/Kit/symbols/" + name + ".svg");
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray svg = file.readAll();
    // Replaces each "currentColor" in the text, so "ff8800" draws those parts in "#ff8800".
    svg.replace("currentColor", ("#" + rgbHex).toLatin1());
    return svg;
}

QImage StudioSymbolProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage image;
    if (id == "appicon") {
        image = StudioBrandIconBadge::cachedAppIcon().value_or(QImage());
    } else {
        const QStringList parts = id.split('/');
        const QByteArray svg = parts.size() == 2 ? symbolSVG(parts[0], parts[1]) : QByteArray();
        QSvgRenderer renderer(svg);
        if (!svg.isEmpty() && renderer.isValid()) {
            // An unset size, or one with a zero side, gives 24 x 24.
            const QSize pixels = requestedSize.isValid() && !requestedSize.isEmpty()
                                     ? requestedSize
                                     : QSize(kDefaultSymbolPixels, kDefaultSymbolPixels);
            image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            // A new QImage's pixels are uninitialized, so they are cleared before drawing.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
    }
    if (size) {
        *size = image.size();
    }
    return image;
}
