#include "ui/cloud/CloudDriveCard.h"

#include "app/AppStyle.h"
#include "ui/cloud/CloudStatusModel.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"

#include <QPainter>
#include <QPainterPath>

namespace wisp {

namespace {
constexpr int kIcon = 28;
constexpr int kInset = 16;
constexpr int kGap = 12;
} // namespace

CloudDriveCard::CloudDriveCard(CloudProvider provider, QWidget* parent) : QAbstractButton(parent), m_provider(provider)
{
    setCheckable(true);
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(CloudStatusModel::driveName(provider));
    setAccessibleName(text());
    setFont(Fonts::font(Fonts::Style::Subheadline, QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CloudDriveCard::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(std::max(140, fm.horizontalAdvance(text()) + 2 * kInset),
                 kInset + kIcon + kGap + fm.height() + kInset);
}

QRect CloudDriveCard::faceRect() const { return rect().adjusted(3, 2, -3, -6); }

void CloudDriveCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkPalette(palette());
    const QColor accent = tintColor(Tint::Blue, dark);
    const QRectF card(faceRect());
    QPainterPath shape;
    shape.addRoundedRect(card, 14, 14);

    if (isChecked()) { // a soft accent shadow below the highlighted card
        for (int i = 1; i <= 4; ++i) {
            QPainterPath glow;
            glow.addRoundedRect(card.adjusted(-i, -i + 4, i, i + 4), 14 + i, 14 + i);
            p.fillPath(glow, withOpacity(accent, 0.06));
        }
    }
    p.fillPath(shape, palette().color(QPalette::Base));
    // Like a radio button's ring: the fields' outline, which stands out (3:1)
    // in both themes, or the accent, thicker, when chosen; the accent under
    // the pointer. The pen lies whole inside the face, on whole pixels, so it
    // draws in its own colour rather than paler across two.
    const QColor outline = isChecked() || underMouse() ? accent : AppStyle::controlOutline(palette());
    const qreal pen = isChecked() ? 2.0 : 1.0;
    p.setPen(QPen(outline, pen));
    p.drawRoundedRect(card.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 14 - pen / 2, 14 - pen / 2);
    if (hasFocus() && !isChecked()) {
        p.setPen(QPen(withOpacity(accent, 0.6), 1.0, Qt::DashLine));
        p.drawRoundedRect(card.adjusted(3, 3, -3, -3), 11, 11);
    }

    const QColor ink = isChecked() ? accent : palette().color(QPalette::WindowText);
    const QRect iconRect(static_cast<int>(card.center().x()) - kIcon / 2, static_cast<int>(card.top()) + kInset - 2,
                         kIcon, kIcon);
    p.drawPixmap(iconRect, Icons::pixmap(CloudStatusModel::driveIcon(m_provider), QSize(kIcon, kIcon), ink,
                                         devicePixelRatioF()));
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(QRectF(card.left(), iconRect.bottom() + kGap - 2, card.width(), fontMetrics().height()),
               Qt::AlignHCenter | Qt::AlignVCenter, text());
}

} // namespace wisp
