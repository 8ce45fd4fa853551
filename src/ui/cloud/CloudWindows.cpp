#include "ui/cloud/CloudWindows.h"

#include "store/LanguageManager.h"
#include "ui/cloud/CloudAuthenticationView.h"
#include "ui/cloud/CloudSyncConfigurationView.h"
#include "ui/cloud/CloudSyncHistoryView.h"

namespace wisp::CloudWindows {

ModalWindowHandle showConfiguration(CloudSyncManager& manager)
{
    return ModalWindowController::shared().present(
        new CloudSyncConfigurationView(manager),
        {.title = localized(QStringLiteral("cloud_sync_title")), .width = 600, .height = 500});
}

ModalWindowHandle showSignIn(CloudSyncManager& manager)
{
    return ModalWindowController::shared().present(
        new CloudAuthenticationView(manager),
        {.title = localized(QStringLiteral("cloud_sync_authentication_title")), .width = 600, .height = 700});
}

ModalWindowHandle showHistory(CloudSyncManager& manager)
{
    return ModalWindowController::shared().present(
        new CloudSyncHistoryView(manager),
        {.title = localized(QStringLiteral("cloud_sync_sync_history")), .width = 800, .height = 500});
}

} // namespace wisp::CloudWindows
