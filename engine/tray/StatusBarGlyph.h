#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>

#include <optional>

class QPainter;

// The status item's glyph: a moon over a lake, its wave band and its reflection, inside a rounded
// frame. Drawn on an 18 × 18 unit grid whose y grows upwards, scaled to the target rectangle.

// Draws the glyph into `target` in `color`; false when the painter is not active.
bool drawStatusBarGlyph(QPainter& painter, const QRectF& target, const QColor& color);

// The glyph on a transparent square image of `pixels` × `pixels`.
QImage renderStatusBarGlyph(int pixels, const QColor& color);

// The tray icon in `color`, at the usual tray sizes; dimmed (drawn at reduced opacity) for the paused
// look.
QIcon makeStatusBarIcon(const QColor& color, bool dimmed);

// The ink for an icon on a bar of `background` whose text is `text`: the text's colour where it
// stands out from the bar, else black on a light bar and white on a dark one.
QColor inkOnBar(const QColor& background, const QColor& text);

// The foreground colour of the desktop's panels: `barInk` where the bar's own colours are known
// (swaybar's, read over sway's IPC), else swaybar's default white on sway, else the application
// palette's window text.
QColor panelForegroundColor(const std::optional<QColor>& barInk);
