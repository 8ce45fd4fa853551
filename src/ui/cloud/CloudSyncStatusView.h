#pragma once

#include "ui/cloud/CloudSection.h"
#include "ui/common/ViewEnvironment.h"

class QPushButton;

namespace wisp {

class CloudStatusLine;
class CloudSyncManager;
class CloudSyncProgressBlock;
class TintedIcon;
class TintedLabel;

// The dashboard's cloud sync card: whether sync is on, its state, the last
// sync (kept current while shown), the last run's outcome and error, a run's
// progress, and Sync now, the settings and the history.
class CloudSyncStatusView : public CloudSection {
    Q_OBJECT
public:
    // Uses env.cloudSyncManager; the windows it opens get `env`.
    explicit CloudSyncStatusView(const ViewEnvironment& env, QWidget* parent = nullptr);

private:
    void render();
    void renderLastSync();

    ViewEnvironment m_env;
    CloudSyncManager& m_manager;
    TintedIcon* m_icon;
    QPushButton* m_configure;
    QWidget* m_disabled;
    QWidget* m_statusBlock;
    CloudStatusLine* m_status;
    TintedLabel* m_lastSync;
    TintedLabel* m_outcome;
    QWidget* m_error;
    TintedLabel* m_errorText;
    CloudSyncProgressBlock* m_progress;
    QWidget* m_buttons;
    QPushButton* m_syncNow;
};

} // namespace wisp
