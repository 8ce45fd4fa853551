#pragma once

#include "ui/cloud/CloudSection.h"

class QPushButton;

namespace wisp {

class CloudAccessModel;
class CloudSyncManager;
class TintButton;

// The Cloud Sync tab's buttons: sync all backups now, open the settings, and
// sign in while the chosen web drive needs it.
class QuickActionsSection : public CloudSection {
    Q_OBJECT
public:
    QuickActionsSection(CloudSyncManager& manager, CloudAccessModel& access, QWidget* parent = nullptr);

signals:
    void configureRequested();
    void signInRequested();

private:
    void render();

    CloudSyncManager& m_manager;
    CloudAccessModel& m_access;
    TintButton* m_syncNow;
    QPushButton* m_configure;
    QPushButton* m_signIn;
};

} // namespace wisp
