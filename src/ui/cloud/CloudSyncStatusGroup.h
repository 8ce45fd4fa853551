#pragma once

#include "ui/cloud/CloudSyncFormModel.h"

#include <QGroupBox>

class QPushButton;
class QWidget;

namespace wisp {

class CloudSignInAttempt;
class CloudStatusLine;
class CloudSyncManager;
class TintButton;
class TintedLabel;

// The settings form's status group: the sync state, the last sync and the
// last error, the connection test with its outcome, and Sync now. The test
// is a sign-in of the selected drive owned by the form's window: closing the
// window calls it off.
class CloudSyncStatusGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit CloudSyncStatusGroup(CloudSyncManager& manager, QWidget* parent = nullptr);

    void render();
    CloudSyncFormModel::ConnectionTest connectionTest() const { return m_test; }

private:
    void testConnection();

    CloudSyncManager& m_manager;
    CloudSyncFormModel::ConnectionTest m_test = CloudSyncFormModel::ConnectionTest::none;
    CloudSignInAttempt* m_attempt;
    CloudStatusLine* m_status;
    QWidget* m_lastSyncRow;
    TintedLabel* m_lastSync;
    QWidget* m_errorRow;
    TintedLabel* m_error;
    QPushButton* m_testButton;
    TintedLabel* m_testLine;
    TintButton* m_syncNow;
};

} // namespace wisp
