/*
 * Shows the first few history records in a fixed set of reusable rows, or an empty state in their
 * place. The rows are made once in the constructor; render() then fills and shows as many as there
 * are records, and runs again on syncHistoryChanged. Between changes a ticker refreshes the rows'
 * ages. The link emits historyRequested and is there even when the history is empty.
 */
#include "ui/cloud/SyncHistoryPreviewSection.h"

#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudControls.h"
#include "ui/cloud/SyncHistoryListModel.h"
#include "ui/cloud/SyncHistoryRow.h"
#include "ui/common/Ticker.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/TintedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wisp {

SyncHistoryPreviewSection::SyncHistoryPreviewSection(CloudSyncManager& manager, QWidget* parent)
    : CloudSection(QString(), parent), m_manager(manager)
{
    // The base class gets an empty title because the heading built below shares its line with the
    // link.
    setObjectName(QStringLiteral("syncHistoryPreviewSection"));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    auto* title = cloudHeadline(QStringLiteral("cloud_sync_sync_history"), this);
    auto* viewAll = cloudLinkButton(QStringLiteral("view_all"), QStringLiteral("viewAllButton"), this);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(viewAll);
    column()->addLayout(header);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("previewEmptyState"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 20, 0, 20);
    empty->setSpacing(12);
    empty->addWidget(new TintedIcon(QStringLiteral("icloud.slash"), QPalette::PlaceholderText, 32, m_empty), 0,
                     Qt::AlignHCenter);
    auto* none = new TintedLabel(localized(QStringLiteral("cloud_sync_no_history")), std::nullopt,
                                 Fonts::Style::Subheadline, m_empty);
    none->setAlignment(Qt::AlignHCenter);
    empty->addWidget(none);
    auto* hint = new TintedLabel(localized(QStringLiteral("cloud_sync_no_history_description")), std::nullopt,
                                 Fonts::Style::Caption, m_empty);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    empty->addWidget(hint);
    column()->addWidget(m_empty);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    // previewCount(3) is min(3, 3), so three rows are built. Taking the number from the same
    // function render() uses keeps its count from exceeding the rows available.
    for (int i = 0; i < SyncHistoryListModel::previewCount(3); ++i) {
        auto* row = new SyncHistoryRow(this);
        m_rows.append(row);
        rows->addWidget(row);
    }
    column()->addLayout(rows);

    connect(viewAll, &QPushButton::clicked, this, &SyncHistoryPreviewSection::historyRequested);
    connect(&m_manager, &CloudSyncManager::syncHistoryChanged, this, &SyncHistoryPreviewSection::render);
    // Ages depend on the clock and not on the history, so no signal from the manager would update
    // them.
    new Ticker(this, 30'000, [this] {
        for (SyncHistoryRow* row : m_rows)
            row->refreshAge();
    });
    render();
}

QList<SyncHistoryRow*> SyncHistoryPreviewSection::visibleRows() const
{
    QList<SyncHistoryRow*> shown;
    // m_rows always holds the full set, so hidden rows are filtered out. Testing against this
    // section, not the screen, gives the same result while the tab is hidden.
    for (SyncHistoryRow* row : m_rows)
        if (row->isVisibleTo(this))
            shown.append(row);
    return shown;
}

void SyncHistoryPreviewSection::render()
{
    const QList<CloudSyncRecord>& history = m_manager.syncHistory();
    const int count = SyncHistoryListModel::previewCount(history.size());
    m_empty->setVisible(count == 0);
    // With two records, count is 2: rows 0 and 1 are filled and shown, and row 2 is hidden. The i
    // < count test also keeps history.at(i) within range, since count is never larger than the
    // history.
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setVisible(i < count);
        if (i < count)
            m_rows[i]->setRecord(history.at(i));
    }
}

} // namespace wisp
