#pragma once

#include "ui/cloud/CloudSection.h"

class QCheckBox;
class QLabel;

namespace wisp {

class CloudSyncManager;
class TintedIcon;
class TintedLabel;

// The Cloud Sync tab's settings summary: the main switch, and while sync is
// on the chosen drive (with a link to the settings) and the two automatic
// sync switches, read-only.
class ConfigurationSection : public CloudSection {
    Q_OBJECT
public:
    explicit ConfigurationSection(CloudSyncManager& manager, QWidget* parent = nullptr);

signals:
    void configureRequested();

private:
    void render();

    CloudSyncManager& m_manager;
    QCheckBox* m_enabled;
    QWidget* m_details;
    TintedIcon* m_driveIcon;
    QLabel* m_driveName;
    TintedLabel* m_autoSync;
    TintedLabel* m_syncOnBackup;
};

} // namespace wisp
