/*
 * Paints a rounded panel in a faded tint behind an icon and a wrapping text. showMessage stores
 * the tint and hands it to both children, and paintEvent reads the stored one, so panel, icon and
 * text change colour together.
 */
#include "ui/cloud/CloudBanner.h"

#include "ui/common/TintedIcon.h"
#include "ui/common/TintedLabel.h"

#include <QHBoxLayout>
#include <QPainter>

namespace wisp {

CloudBanner::CloudBanner(qreal fillOpacity, int radius, QWidget* parent)
    : QWidget(parent), m_opacity(fillOpacity), m_radius(radius),
      m_icon(new TintedIcon(QStringLiteral("exclamationmark.triangle.fill"), Tint::Red, 18, this)),
      m_text(new TintedLabel(QString(), Tint::Red, Fonts::Style::Subheadline, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    m_text->setWordWrap(true);
    // Plain text, so markup characters in a message show as typed instead of being rendered.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1);
}

void CloudBanner::showMessage(const QString& symbol, const QString& text, Tint tint)
{
    m_tint = tint;
    // An empty symbol hides the icon but leaves its last symbol set.
    m_icon->setVisible(!symbol.isEmpty());
    if (!symbol.isEmpty())
        m_icon->setSymbol(symbol);
    m_icon->setTint(tint);
    m_text->setText(text);
    m_text->setTint(tint);
    m_text->setAccessibleName(text);
    setVisible(true);
    update();
}

QString CloudBanner::text() const { return m_text->text(); }

void CloudBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Looked up at every paint, so the panel follows a palette change.
    p.setBrush(withOpacity(tintColor(m_tint, isDarkPalette(palette())), m_opacity));
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

} // namespace wisp
