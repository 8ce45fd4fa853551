#pragma once

#include "ui/cloud/CloudSection.h"

class QLabel;
class QWidget;

namespace wisp {

class CloudAccessModel;
class CloudStatusLine;
class CloudSyncManager;
class TintedIcon;
class TintedLabel;

// The Cloud Sync tab's status card: the sync state, the last sync (kept
// current while shown), the outcome of the last run, the drive with its
// signed-in line, and the last error.
class StatusOverviewSection : public CloudSection {
    Q_OBJECT
public:
    StatusOverviewSection(CloudSyncManager& manager, CloudAccessModel& access, QWidget* parent = nullptr);

    QString lastSyncText() const;

private:
    void render();
    void renderLastSync();

    CloudSyncManager& m_manager;
    CloudAccessModel& m_access;
    CloudStatusLine* m_status;
    TintedLabel* m_lastSync;
    TintedLabel* m_outcome;
    QWidget* m_drive;
    TintedIcon* m_driveIcon;
    QLabel* m_driveName;
    TintedLabel* m_signedIn;
    QWidget* m_error;
    TintedLabel* m_errorText;
};

} // namespace wisp
