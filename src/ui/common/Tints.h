#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>

namespace wisp {

// The accent colours, each in a light-theme and a dark-theme form that reads
// as text (4.5:1 at least) on that theme's window, on a card, and on its own
// soft fill (up to 15 % light, 20 % dark, where a selected card's blue may lie
// under it); white text reads on the light-theme form in both themes. Gray is the neutral state (not set up); Yellow a paused one.
enum class Tint { Blue, Green, Orange, Red, Purple, Gray, Yellow };

QColor tintColor(Tint tint, bool dark);
// The form for the application's palette in force.
QColor tintColor(Tint tint);
// The solid face of a filled button in the tint, the same in both themes:
// as vivid as white text on it allows (4.5:1).
QColor fillColor(Tint tint);
// True when `palette`'s window colour is dark.
bool isDarkPalette(const QPalette& palette);
// `color` at `opacity` (0 to 1): the soft fills of pills, badges and cards.
QColor withOpacity(QColor color, qreal opacity);
// The colour of secondary text (captions, paths) in `palette`.
QColor secondaryTextColor(const QPalette& palette);
// WCAG 2.1 relative luminance (0 black to 1 white) and contrast ratio (1 to 21)
// of two opaque colours; the order of the two does not matter.
double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);

namespace Icons {

// The SVG of our icon `name` under resources/icons (empty when missing).
QString path(const QString& name);
// The icon drawn at `size` logical pixels; tinted to `color` when given (our
// symbols are monochrome), else in its own colours.
QPixmap pixmap(const QString& name, const QSize& size, std::optional<QColor> color = std::nullopt,
               qreal devicePixelRatio = 1.0);
QIcon icon(const QString& name, std::optional<QColor> color = std::nullopt);

} // namespace Icons

} // namespace wisp
