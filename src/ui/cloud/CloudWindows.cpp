#include "ui/cloud/CloudWindows.h"

#include "store/LanguageManager.h"
#include "ui/cloud/CloudAuthenticationView.h"
#include "ui/cloud/CloudSyncConfigurationView.h"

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

} // namespace wisp::CloudWindows
