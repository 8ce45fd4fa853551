#pragma once

#include "app/ModalWindowController.h"
#include "ui/common/ViewEnvironment.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QScrollArea;
class QLabel;
class QLineEdit;
class QPushButton;

namespace wisp {

class CloudAccessModel;
class CloudSyncManager;
class FolderChooser;
class CloudSyncProgressBlock;
class CloudSyncSettingsGroup;
class CloudSyncStatusGroup;
class ElidedLabel;
class TintedLabel;

// The cloud sync settings window: sync on or off, the drive and its folder
// (for iCloud Drive the local folder that stands for it), the sign-in, the
// sync settings, the status with a connection test and Sync now, and a run's
// progress. Every change is stored as it is made; there is no Save button.
class CloudSyncConfigurationView : public QWidget, public ScrollingWindowContent {
    Q_OBJECT
public:
    // Uses env.cloudSyncManager, and env.folderChooser for the iCloud Drive folder.
    explicit CloudSyncConfigurationView(const ViewEnvironment& env, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(600, 500); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QGroupBox* buildBasicGroup();
    void chooseICloudFolder();
    void render();
    void revealProgress();

    ViewEnvironment m_env;
    CloudSyncManager& m_manager;
    CloudAccessModel* m_access;
    QCheckBox* m_enabled = nullptr;
    QWidget* m_driveBlocks = nullptr;
    QComboBox* m_provider = nullptr;
    QLineEdit* m_folder = nullptr;
    TintedLabel* m_signInStatus = nullptr;
    QPushButton* m_signIn = nullptr;
    QWidget* m_iCloudFolderRow = nullptr;
    ElidedLabel* m_iCloudFolder = nullptr;
    CloudSyncSettingsGroup* m_settings = nullptr;
    CloudSyncStatusGroup* m_status = nullptr;
    QScrollArea* m_scroll = nullptr;
    QGroupBox* m_progressGroup = nullptr;
    CloudSyncProgressBlock* m_progress = nullptr;
};

} // namespace wisp
