/*
 * Paints a push button entirely by hand: shadow, gradient face, hover outline, then icon and text.
 * sizeHint() and paintEvent() share the same constants, so the room reserved around the face for
 * the shadow is the room painting leaves free.
 */
#include "ui/dashboard/SessionActivityButton.h"

#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace wisp {

SessionActivityButton::SessionActivityButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setObjectName(QStringLiteral("sessionActivityButton"));
    setAccessibleName(text);
    setFont(Fonts::system(15, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setAttribute(Qt::WA_Hover);
}

QSize SessionActivityButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Icon, gap and side padding take 56 px, so the face stays 150 wide until the text passes 94
    // px. With the shadow's room the smallest hint is 166 by 60.
    const int face = std::max(150, kPadH * 2 + kIcon + kGap + metrics.horizontalAdvance(text()));
    const int height = std::max(44, kPadV * 2 + metrics.height());
    return QSize(face + 2 * kShadow, height + 2 * kShadow);
}

void SessionActivityButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Shifted up by 2 px, leaving 6 above and 10 below. The widest shadow grows 4.8 px and sits 2
    // px lower, so it reaches 6.8 px below the face and is not cut off.
    const QRectF face = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow - 2);
    // The deeper (light-theme) blue keeps the white text readable in both themes.
    const QColor blue = tintColor(Tint::Blue, false);

    // A blurred-looking shadow: a few widening rounded rectangles, 2 px lower.
    for (int i = kShadow; i >= 1; --i) {
        QColor shade = blue;
        // Eight layers of about 3 % each add up to roughly 22 % where all overlap, fading
        // outwards.
        shade.setAlphaF(0.25 / kShadow);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(face.translated(0, 2).adjusted(-i * 0.6, -i * 0.6, i * 0.6, i * 0.6), 12 + i * 0.6,
                          12 + i * 0.6);
    }

    QLinearGradient gradient(face.topLeft(), face.bottomRight());
    gradient.setColorAt(0.0, blue);
    QColor light = blue;
    light.setAlphaF(0.85);
    gradient.setColorAt(1.0, light);
    // Set after the shadow, which therefore keeps its strength; the outline, icon and text below
    // are dimmed along with the face.
    p.setOpacity(isEnabled() ? (isDown() ? 0.85 : 1.0) : 0.45);
    p.setBrush(gradient);
    p.drawRoundedRect(face, 12, 12);
    if (underMouse()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 90), 1));
        p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

    const QFontMetrics metrics(font());
    const int contentWidth = kIcon + kGap + metrics.horizontalAdvance(text());
    // Icon, gap and text are centred as one block.
    const qreal left = face.left() + (face.width() - contentWidth) / 2.0;
    const QRectF icon(left, face.center().y() - kIcon / 2.0, kIcon, kIcon);
    p.drawPixmap(icon.toRect(), Icons::pixmap(QStringLiteral("chart.line.uptrend.xyaxis"), QSize(kIcon, kIcon),
                                              QColor(Qt::white), devicePixelRatioF()));
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(QRectF(icon.right() + kGap, face.top(), face.right() - icon.right() - kGap, face.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace wisp
