#pragma once

#include <QStyledItemDelegate>

namespace wisp {

class SyncHistoryListModel;

// Draws a row of the sync history window's list: outcome symbol, file name,
// "project • drive • size", the error (up to two lines) whatever the outcome,
// and on the right the upload's age (counted at each paint) over the outcome.
class CloudSyncRecordDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CloudSyncRecordDelegate(const SyncHistoryListModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The error's lines at `width`, two at most.
    QStringList errorLines(const QString& error, int width) const;

    const SyncHistoryListModel& m_model;
};

} // namespace wisp
