/*
 * Shows the newest activities in a card, with a placeholder when there are none. A history change
 * runs reload(), which refills m_model, deletes the old rows and builds new ones; between changes
 * a ticker updates just the age texts in place. A click comes back from a row through its
 * activated signal to openActivityLocation(), which asks the model for the path.
 */
#include "ui/dashboard/RecentActivitiesView.h"

#include "backup/BackupManager.h"
#include "restore/RollbackManager.h"
#include "store/LanguageManager.h"
#include "ui/common/Card.h"
#include "ui/common/Fonts.h"
#include "ui/common/RevealPlan.h"
#include "ui/common/Ticker.h"
#include "ui/common/TintedIcon.h"
#include "ui/dashboard/RecentActivityRowView.h"
#include "util/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace wisp {

RecentActivitiesView::RecentActivitiesView(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("recentActivitiesView"));
    auto* card = new Card(this);
    card->setRadius(12);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    auto* title = new QLabel(localized(QStringLiteral("dashboard_recent_activities")), card);
    title->setObjectName(QStringLiteral("recentActivitiesTitle"));
    title->setFont(Fonts::font(Fonts::Style::Headline, QFont::DemiBold));
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new TintedIcon(QStringLiteral("clock.arrow.circlepath"), Tint::Purple, 16, card));
    header->addWidget(title);
    header->addStretch();

    m_empty = new QWidget(card);
    m_empty->setObjectName(QStringLiteral("recentActivitiesEmpty"));
    auto* emptyText = new QLabel(localized(QStringLiteral("dashboard_no_recent_activities")), m_empty);
    emptyText->setFont(Fonts::font(Fonts::Style::Subheadline));
    emptyText->setForegroundRole(QPalette::PlaceholderText);
    emptyText->setAlignment(Qt::AlignCenter);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 20, 0, 20);
    emptyColumn->setSpacing(12);
    // Uses a palette role instead of a tint, so the symbol matches the muted text below it.
    emptyColumn->addWidget(new TintedIcon(QStringLiteral("clock.badge.xmark"), QPalette::PlaceholderText, 32, m_empty),
                           0, Qt::AlignHCenter);
    emptyColumn->addWidget(emptyText);

    // Created without a parent; adding it to the card's column below gives it its owner.
    m_list = new QVBoxLayout;
    m_list->setSpacing(8);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8); // 20 with the card's own 12
    column->setSpacing(16);
    column->addLayout(header);
    column->addWidget(m_empty);
    column->addLayout(m_list);

    // Either manager may be null here. Its signal is then not connected and reload() takes an
    // empty history in its place.
    if (m_env.backupManager)
        connect(m_env.backupManager, &BackupManager::backupHistoryChanged, this, &RecentActivitiesView::reload);
    if (m_env.rollbackManager)
        connect(m_env.rollbackManager, &RollbackManager::restoreHistoryChanged, this, &RecentActivitiesView::reload);
    reload();
    // Every 30,000 ms the rows get one shared instant. Updating them in place avoids rebuilding
    // widgets, which would lose hover and keyboard focus.
    new Ticker(this, 30'000, [this] {
        const QDateTime now = Clock::now();
        for (RecentActivityRowView* row : std::as_const(m_rows))
            row->setNow(now);
    });
}

void RecentActivitiesView::reload()
{
    m_model.setBackupHistory(m_env.backupManager ? m_env.backupManager->backupHistory() : QList<BackupRecord>());
    m_model.setRestoreHistory(m_env.rollbackManager ? m_env.rollbackManager->restoreHistory()
                                                    : QList<RestoreRecord>());
    // Deleting a widget also takes it out of m_list. The pointers must be cleared right after,
    // since the ticker and rows() both read m_rows.
    qDeleteAll(m_rows);
    m_rows.clear();
    const QDateTime now = Clock::now();
    for (const RecentActivity& activity : m_model.shownActivities()) {
        // The revealer is asked for inside the loop, so with no activities it is not needed.
        auto* row = new RecentActivityRowView(activity, now, required(m_env.fileRevealer), this);
        connect(row, &RecentActivityRowView::activated, this, &RecentActivitiesView::openActivityLocation);
        m_list->addWidget(row);
        m_rows.append(row);
    }
    // Set on each reload, so the placeholder returns when the last record goes and hides when the
    // first arrives.
    m_empty->setVisible(m_rows.isEmpty());
}

void RecentActivitiesView::openActivityLocation(const RecentActivity& activity)
{
    // Looked up again: a record deleted meanwhile does nothing. A folder
    // opens; a file standing where the restored folder was is only selected.
    if (const auto target = m_model.clickTarget(activity))
        revealInFileManager(required(m_env.fileRevealer), *target, true);
}

} // namespace wisp
