/*
 * Ties eight change signals of the manager to one callback that takes no arguments, so a display
 * rereads whatever it shows on each call.
 */
#include "ui/cloud/CloudStateWatch.h"

#include "cloud/CloudSyncManager.h"

namespace wisp {

void watchCloudState(CloudSyncManager& manager, QObject* context, const std::function<void()>& changed)
{
    // Each connection keeps its own copy of `changed`; what that captures by reference must live
    // as long as `context`.
    QObject::connect(&manager, &CloudSyncManager::configurationChanged, context, changed);
    QObject::connect(&manager, &CloudSyncManager::syncStatusChanged, context, changed);
    QObject::connect(&manager, &CloudSyncManager::isSyncingChanged, context, changed);
    QObject::connect(&manager, &CloudSyncManager::syncProgressChanged, context, changed);
    QObject::connect(&manager, &CloudSyncManager::currentSyncFileChanged, context, changed);
    QObject::connect(&manager, &CloudSyncManager::lastSyncDateChanged, context, changed);
    QObject::connect(&manager, &CloudSyncManager::errorMessageChanged, context, changed);
    QObject::connect(&manager, &CloudSyncManager::syncMessageChanged, context, changed);
}

} // namespace wisp
