#pragma once

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace wisp {

class CloudSyncManager;

// The settings form's "sync settings" group: automatic sync and its
// interval, sync after each backup, folder per project, deleted files, and
// the retry numbers. Every change is stored at once.
class CloudSyncSettingsGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit CloudSyncSettingsGroup(CloudSyncManager& manager, QWidget* parent = nullptr);

    void render();

private:
    CloudSyncManager& m_manager;
    QCheckBox* m_autoSync;
    QCheckBox* m_syncOnBackup;
    QWidget* m_intervalBlock;
    QComboBox* m_interval;
    QCheckBox* m_preserve;
    QCheckBox* m_syncDeleted;
    QLineEdit* m_retries;
    QLineEdit* m_delay;
};

} // namespace wisp
