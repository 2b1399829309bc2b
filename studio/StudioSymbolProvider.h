#pragma once

#include <QQuickImageProvider>

// Serves "image://symbol/<name>/<rrggbb>": the studio's own SVG symbols in one colour, drawn at the
// size asked for (so they stay crisp at any scale), and "image://symbol/appicon" (the application
// icon, null when there is none). Symbols are compiled into the program; no file is read.
class StudioSymbolProvider : public QQuickImageProvider {
public:
    StudioSymbolProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The symbol's SVG text with its colour filled in; empty for an unknown name or a bad colour.
    static QByteArray symbolSVG(const QString& name, const QString& rgbHex);
};
