/*
 * Holds the colour tables and colour arithmetic the widgets share, and turns SVG icons into tinted
 * pixmaps. Theme choice rests on one test of the window colour's lightness. An icon request goes
 * from name to file path, then to the pixmap cache, and is rendered only when the cache has no
 * entry for that file, size, colour and pixel ratio.
 */
#include "ui/common/Tints.h"

#include "store/LanguageManager.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QPixmapCache>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace wisp {

// The QRgb constructor ignores alpha, so these colours are opaque. A value outside the enum falls
// through to an invalid QColor.
QColor tintColor(Tint tint, bool dark)
{
    switch (tint) {
    case Tint::Blue: return QColor(QRgb(dark ? 0x7CBBFF : 0x1657B9));
    case Tint::Green: return QColor(QRgb(dark ? 0x5FCC7B : 0x17682D));
    case Tint::Orange: return QColor(QRgb(dark ? 0xFFA94D : 0x924400));
    case Tint::Red: return QColor(QRgb(dark ? 0xFF9696 : 0xAB2424));
    case Tint::Purple: return QColor(QRgb(dark ? 0xCFA4F2 : 0x803E9D));
    case Tint::Gray: return QColor(QRgb(dark ? 0xB4B4BA : 0x5B5B61));
    case Tint::Yellow: return QColor(QRgb(dark ? 0xFFD43B : 0x735800));
    }
    return QColor();
}

QColor tintColor(Tint tint) { return tintColor(tint, isDarkPalette(QApplication::palette())); }

QColor fillColor(Tint tint)
{
    switch (tint) {
    case Tint::Blue: return QColor(QRgb(0x1A66D9));
    case Tint::Green: return QColor(QRgb(0x1B7F37));
    case Tint::Orange: return QColor(QRgb(0xB35400));
    case Tint::Red: return QColor(QRgb(0xC62828));
    case Tint::Purple: return QColor(QRgb(0x8E44AD));
    case Tint::Gray: return QColor(QRgb(0x6B6B72));
    case Tint::Yellow: return QColor(QRgb(0x8A6A00));
    }
    return QColor();
}

// Lightness runs from 0 to 255: a window of #1E1E1E gives 30 and is dark, while exactly 128 counts
// as light.
bool isDarkPalette(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor withOpacity(QColor color, qreal opacity)
{
    // Multiplies the alpha the colour already has, so calls add up: 0.18 and then 0.9 gives about
    // 0.16.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor secondaryTextColor(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

double relativeLuminance(const QColor& color)
{
    // Undoes the sRGB curve, since the weights below apply to linear light. Mid grey (128) is 0.50
    // as stored but about 0.22 here.
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // White on black gives 1.05 / 0.05 = 21, and two equal colours give 1. The 0.05 also keeps the
    // divisor above zero for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace Icons {

QString path(const QString& name)
{
    // Asked for by every row of every list: the disk is asked once per file.
    static QHash<QString, bool> known;
    const QString file = LanguageManager::resourcesDirectory() + QStringLiteral("/icons/") + name + QStringLiteral(".svg");
    auto it = known.constFind(file);
    if (it == known.cend())
        it = known.insert(file, QFileInfo::exists(file));
    return it.value() ? file : QString();
}

QPixmap pixmap(const QString& name, const QSize& size, std::optional<QColor> color, qreal devicePixelRatio)
{
    const QString file = path(name);
    // Everything that changes the pixels belongs in the key, or one variant would be returned for
    // another. The colour is written with its alpha.
    const QString key = QStringLiteral("wisp-icon:%1:%2x%3:%4:%5")
                            .arg(file.isEmpty() ? name : file)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color ? color->name(QColor::HexArgb) : QStringLiteral("-"))
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // Rendered in device pixels: 16 x 16 at a ratio of 1.5 gives a 24 x 24 image, which the ratio
    // set below shows at 16 x 16 again.
    const QSize device = size * devicePixelRatio;
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    if (renderer.isValid()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(device)));
        if (color) {
            // SourceIn keeps the alpha of what is drawn and replaces its colour. It relies on the
            // transparent fill above; on an opaque ground the whole square would be tinted.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), *color);
        }
    }
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A missing or invalid SVG ends up here as a transparent pixmap of the full size and is cached
    // like any other.
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon icon(const QString& name, std::optional<QColor> color)
{
    QIcon result;
    // QIcon scales a pixmap down but not up, hence the range of sizes. The colour is fixed in the
    // pixmaps, so a new theme needs a new icon.
    for (int s : {16, 22, 24, 32, 48, 64})
        result.addPixmap(pixmap(name, QSize(s, s), color));
    return result;
}

} // namespace Icons

} // namespace wisp
