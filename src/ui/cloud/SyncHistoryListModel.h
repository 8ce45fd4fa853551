#pragma once

#include "cloud/CloudSyncRecord.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

namespace wisp {

class CloudSyncManager;

// The sync history as a list, newest first, following the engine: uploads
// that arrive go in at the top as insertions (and records pushed out at the
// bottom are removed), so a view's selection and scroll position stay; any
// other change resets the list.
class SyncHistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RecordIdRole = Qt::UserRole + 1, SuccessRole };

    // How many rows the Cloud Sync tab's preview shows of `total` records.
    static int previewCount(qsizetype total) { return static_cast<int>(std::min<qsizetype>(total, 3)); }

    explicit SyncHistoryListModel(CloudSyncManager& manager, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the file name; accessible text: file name, summary and outcome.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const CloudSyncRecord& record(int row) const { return m_records.at(row); }
    // The row of the record with `id`, or -1.
    int rowOf(const QUuid& id) const;

private:
    void follow();

    CloudSyncManager& m_manager;
    QList<CloudSyncRecord> m_records;
};

} // namespace wisp
