/*
 * Lays out a warning icon, a wrapping message and two buttons in one row over a faint orange fill.
 * The banner does not act on a click itself: it passes it on as backUpRequested or
 * dismissRequested. Its owner supplies the number of projects and switches the back-up button
 * through the setters.
 */
#include "ui/dashboard/SessionRiskBanner.h"

#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/TintButton.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/Tints.h"
#include "util/SafeFormatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace wisp {

SessionRiskBanner::SessionRiskBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sessionRiskBanner"));
    auto* icon = new TintedIcon(QStringLiteral("exclamationmark.triangle.fill"), Tint::Orange, 16, this);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("riskBannerMessage"));
    m_message->setFont(Fonts::font(Fonts::Style::Subheadline));
    // Wraps rather than widen the dashboard in a long language.
    m_message->setWordWrap(true);

    m_backUp = new TintButton(localized(QStringLiteral("dashboard_backup_now")), Tint::Red, TintButton::Look::Filled,
                              this);
    m_backUp->setObjectName(QStringLiteral("riskBackupNowButton"));
    m_backUp->setTextStyle(13, QFont::Medium);
    m_backUp->setRadius(8);
    m_dismiss = new TintButton(localized(QStringLiteral("dashboard_dismiss")), Tint::Blue, TintButton::Look::Neutral,
                               this);
    m_dismiss->setObjectName(QStringLiteral("riskDismissButton"));
    m_dismiss->setTextStyle(13, QFont::Medium);
    m_dismiss->setRadius(8);
    connect(m_backUp, &QPushButton::clicked, this, &SessionRiskBanner::backUpRequested);
    connect(m_dismiss, &QPushButton::clicked, this, &SessionRiskBanner::dismissRequested);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(icon);
    // The message alone stretches, so it takes the spare width and the buttons stay at the right
    // edge.
    row->addWidget(m_message, 1);
    row->addWidget(m_backUp);
    row->addWidget(m_dismiss);
}

void SessionRiskBanner::setCount(qsizetype count)
{
    // m_count starts at -1, so the first call sets the text even for a count of 0; until then the
    // message is empty.
    if (count == m_count)
        return;
    m_count = count;
    m_message->setText(format(localized(QStringLiteral("dashboard_risky_projects")), qint64(count)));
}

void SessionRiskBanner::setBackUpEnabled(bool enabled)
{
    // Only this button is switched; the banner can still be dismissed while it is off.
    m_backUp->setEnabled(enabled);
}

void SessionRiskBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Worked out from the palette at each paint, so no stored colour has to be renewed when the
    // theme changes.
    QColor fill = tintColor(Tint::Orange, isDarkPalette(palette()));
    fill.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

} // namespace wisp
