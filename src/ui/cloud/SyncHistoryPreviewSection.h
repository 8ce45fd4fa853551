#pragma once

#include "ui/cloud/CloudSection.h"

#include <QList>

namespace wisp {

class CloudSyncManager;
class SyncHistoryRow;

// The Cloud Sync tab's newest three uploads (or a note that there are none),
// with a link to the whole history.
class SyncHistoryPreviewSection : public CloudSection {
    Q_OBJECT
public:
    explicit SyncHistoryPreviewSection(CloudSyncManager& manager, QWidget* parent = nullptr);

    // The rows shown now.
    QList<SyncHistoryRow*> visibleRows() const;

signals:
    void historyRequested();

private:
    void render();

    CloudSyncManager& m_manager;
    QWidget* m_empty;
    QList<SyncHistoryRow*> m_rows;
};

} // namespace wisp
