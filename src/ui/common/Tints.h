#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>

namespace wisp {

// The accent colours, each in a light-theme and a dark-theme form that stays
// readable as text on that theme's background. Gray is the neutral state (not
// set up); Yellow a paused one, darkened to stay readable on light backgrounds.
enum class Tint { Blue, Green, Orange, Red, Purple, Gray, Yellow };

QColor tintColor(Tint tint, bool dark);
// The form for the application's palette in force.
QColor tintColor(Tint tint);
// True when `palette`'s window colour is dark.
bool isDarkPalette(const QPalette& palette);
// `color` at `opacity` (0 to 1): the soft fills of pills, badges and cards.
QColor withOpacity(QColor color, qreal opacity);
// The colour of secondary text (captions, paths) in `palette`.
QColor secondaryTextColor(const QPalette& palette);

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
