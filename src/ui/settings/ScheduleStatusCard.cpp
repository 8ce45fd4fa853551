/*
 * Shows the scheduler's state as a coloured dot, a status line, a next-backup line and a column of
 * warnings. The constructor builds the fixed widgets once; after that everything goes through
 * refresh(), driven by a one-second ticker and three of the manager's signals. refresh() gathers
 * the manager's values into one input, has ScheduleStatusModel turn it into texts, and copies
 * those into the labels. Warning labels are the only widgets made anew, and only when their texts
 * differ.
 */
#include "ui/settings/ScheduleStatusCard.h"

#include "store/LanguageManager.h"
#include "triggers/ScheduleManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/Ticker.h"
#include "ui/common/Tints.h"
#include "ui/settings/ScheduleStatusModel.h"
#include "util/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace wisp {

namespace {

// Draws a filled circle on a transparent square, 12 by 12 in logical units, matching the fixed
// size of the label that shows it.
QPixmap dot(const QColor& colour)
{
    // Twice the pixels for sharp edges on dense screens: the pixmap is 24 by 24, and the ratio is
    // set before the painter opens so that drawing still uses 12 by 12 coordinates.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(12, 12) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, 12, 12));
    return pixmap;
}

} // namespace

ScheduleStatusCard::ScheduleStatusCard(ScheduleManager& manager, QWidget* parent)
    : SettingsCard(localized(QStringLiteral("schedule_status_title")), parent), m_manager(manager)
{
    setObjectName(QStringLiteral("scheduleStatusCard"));
    auto* row = new QHBoxLayout;
    m_dot = new QLabel(this);
    m_dot->setObjectName(QStringLiteral("scheduleStatusDot"));
    m_dot->setFixedSize(12, 12);
    row->addWidget(m_dot);
    m_status = heading(QString(), this);
    m_status->setObjectName(QStringLiteral("scheduleStatusText"));
    row->addWidget(m_status);
    row->addStretch(1);
    auto* nextBlock = new QWidget(this);
    nextBlock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* nextColumn = new QVBoxLayout(nextBlock);
    nextColumn->setContentsMargins(0, 0, 0, 0);
    nextColumn->setSpacing(2);
    auto* nextTitle = caption(localized(QStringLiteral("schedule_next_backup")), nextBlock);
    // Both lines of this block stay unwrapped and right-aligned, so the changing time keeps to the
    // right edge under its title.
    nextTitle->setWordWrap(false);
    nextTitle->setAlignment(Qt::AlignRight);
    nextColumn->addWidget(nextTitle);
    m_next = caption(QString(), nextBlock);
    m_next->setWordWrap(false);
    m_next->setObjectName(QStringLiteral("scheduleNextBackup"));
    m_next->setAlignment(Qt::AlignRight);
    nextColumn->addWidget(m_next);
    row->addWidget(nextBlock, 0, Qt::AlignVCenter);
    addLayout(row);

    m_warnings = new QWidget(this);
    m_warnings->setObjectName(QStringLiteral("scheduleWarnings"));
    auto* warnings = new QVBoxLayout(m_warnings);
    warnings->setContentsMargins(0, 0, 0, 0);
    warnings->setSpacing(6);
    addWidget(m_warnings);

    // The next-backup line and the work-hours test change with the clock.
    new Ticker(this, 1000, [this] { refresh(); });
    connect(&m_manager, &ScheduleManager::isRunningChanged, this, &ScheduleStatusCard::refresh);
    connect(&m_manager, &ScheduleManager::nextScheduledBackupChanged, this, &ScheduleStatusCard::refresh);
    connect(&m_manager, &ScheduleManager::scheduleConfigChanged, this, &ScheduleStatusCard::refresh);
    // Fills the labels at once; the status and next-backup texts are empty until the first
    // refresh.
    refresh();
}

void ScheduleStatusCard::refresh()
{
    ScheduleStatusInput input;
    input.isRunning = m_manager.isRunning();
    input.nextScheduledBackup = m_manager.nextScheduledBackup();
    input.config = m_manager.scheduleConfig();
    input.withinWorkHours = m_manager.isWithinWorkHours(false);
    // The clock is read once per refresh and passed in, so the model itself depends only on its
    // arguments.
    const ScheduleStatus status = ScheduleStatusModel::describe(input, Clock::now());

    m_dot->setPixmap(dot(tintColor(status.running ? Tint::Green : Tint::Red)));
    // The dot is a picture without text, so the status goes into its accessible name; otherwise it
    // would be conveyed by colour alone.
    m_dot->setAccessibleName(status.statusText);
    m_status->setText(status.statusText);
    m_status->setAccessibleName(status.statusText);
    m_next->setText(status.nextBackupText);
    m_next->setAccessibleName(localized(QStringLiteral("schedule_next_backup")) + QLatin1Char(' ')
                              + status.nextBackupText);

    // Set before the early return below: m_shownWarnings starts empty, so a first refresh without
    // warnings returns there and the empty block must already be hidden.
    m_warnings->setVisible(!status.warnings.isEmpty());
    if (status.warnings == m_shownWarnings)
        return;
    m_shownWarnings = status.warnings;
    // Deleting a label also takes it out of the layout. The search covers direct QLabel children
    // only, so the layout itself stays for the new labels.
    qDeleteAll(m_warnings->findChildren<QLabel*>(Qt::FindDirectChildrenOnly));
    for (const QString& text : status.warnings) {
        auto* label = new QLabel(text, m_warnings);
        label->setObjectName(QStringLiteral("scheduleWarning"));
        label->setWordWrap(true);
        label->setFont(Fonts::font(Fonts::Style::Callout));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, tintColor(Tint::Orange));
        label->setPalette(palette);
        label->setAccessibleName(text);
        m_warnings->layout()->addWidget(label);
    }
}

} // namespace wisp
