/*
 * Reads the drive's access state at construction, on two settings signals and on request, and
 * announces it only when it differs from the kept copy.
 */
#include "ui/cloud/CloudAccessModel.h"

#include "cloud/CloudSyncManager.h"
#include "cloud/iCloudProvider.h"
#include "store/UserDefaults.h"

namespace wisp {

CloudAccessModel::CloudAccessModel(CloudSyncManager& manager, QObject* parent) : QObject(parent), m_manager(manager)
{
    connect(&m_manager, &CloudSyncManager::configurationChanged, this, &CloudAccessModel::refresh);
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(ICloudDriveFolder::settingsKey))
            refresh();
    });
    refresh();
}

void CloudAccessModel::refresh()
{
    CloudAccess now;
    now.signedIn = m_manager.isAuthenticated();
    // With another drive or the sync switched off the problem keeps its default value, so one
    // found earlier does not linger.
    if (m_manager.configuration().isEnabled && m_manager.configuration().provider == CloudProvider::iCloud)
        now.iCloudProblem = m_manager.iCloudAccessProblem();
    if (now == m_access)
        return;
    m_access = now;
    emit changed();
}

} // namespace wisp
