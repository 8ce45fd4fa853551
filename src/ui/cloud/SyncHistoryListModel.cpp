/*
 * Serves the engine's sync history to views from its own copy, m_records. The copy matters: views
 * must see the old rows until the matching begin and end calls announce a change, so follow()
 * compares it with the engine's new list and updates it step by step.
 */
#include "ui/cloud/SyncHistoryListModel.h"

#include "cloud/CloudSyncManager.h"
#include "ui/cloud/SyncRecordTexts.h"

namespace wisp {

SyncHistoryListModel::SyncHistoryListModel(CloudSyncManager& manager, QObject* parent)
    : QAbstractListModel(parent), m_manager(manager), m_records(manager.syncHistory())
{
    connect(&m_manager, &CloudSyncManager::syncHistoryChanged, this, &SyncHistoryListModel::follow);
}

int SyncHistoryListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent gets zero rows.
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

QVariant SyncHistoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const CloudSyncRecord& r = m_records.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return SyncRecordTexts::fileName(r.localPath);
    case Qt::AccessibleTextRole:
        return SyncRecordTexts::fileName(r.localPath) + QStringLiteral(", ") + SyncRecordTexts::summaryLine(r) +
               QStringLiteral(", ") + SyncRecordTexts::outcomeWord(r.success);
    case Qt::ToolTipRole: return r.localPath;
    case RecordIdRole: return r.id;
    case SuccessRole: return r.success;
    default: return {};
    }
}

int SyncHistoryListModel::rowOf(const QUuid& id) const
{
    for (int i = 0; i < m_records.size(); ++i)
        if (m_records.at(i).id == id)
            return i;
    return -1;
}

void SyncHistoryListModel::follow()
{
    const QList<CloudSyncRecord>& next = m_manager.syncHistory();
    // New records at the top, the rest the old list's start (the oldest may
    // have been pushed out at the bottom).
    qsizetype added = 0;
    // The old newest record's position in the new list is the number of records added above it. If
    // it is gone, -1 forces a reset; an empty old list also resets.
    if (!m_records.isEmpty()) {
        added = next.indexOf(m_records.first());
        if (added < 0)
            added = -1;
    }
    // Example: old C, B, A and new D, C, B give added 1 and kept 2. C, B match the old start, so
    // row 2 is removed and row 0 inserted. The size check must precede std::equal, which would
    // otherwise read past m_records.
    const qsizetype kept = next.size() - added;
    const bool isInsertion = added >= 0 && !m_records.isEmpty() && kept <= m_records.size() &&
                             std::equal(next.begin() + added, next.end(), m_records.begin());
    if (!isInsertion) {
        beginResetModel();
        m_records = next;
        endResetModel();
        return;
    }
    if (kept < m_records.size()) {
        beginRemoveRows(QModelIndex(), static_cast<int>(kept), static_cast<int>(m_records.size() - 1));
        m_records.resize(kept);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows(QModelIndex(), 0, static_cast<int>(added - 1));
        m_records = next;
        endInsertRows();
    }
}

} // namespace wisp
