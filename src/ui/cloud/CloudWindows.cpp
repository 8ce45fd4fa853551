#include "ui/cloud/CloudWindows.h"

#include "store/LanguageManager.h"
#include "ui/cloud/CloudAuthenticationView.h"
#include "ui/cloud/CloudSyncConfigurationView.h"
#include "ui/cloud/CloudSyncHistoryView.h"

namespace wisp::CloudWindows {

namespace {

// After a language switch the open window is built again in the new language
// (its settings live in the engine, so nothing is lost), unless `keep` says
// it is in the middle of something.
void followLanguage(QWidget* view, std::function<void()> again, std::function<bool()> keep = {})
{
    QObject::connect(&LanguageManager::shared(), &LanguageManager::languageChanged, view,
                     [view, again = std::move(again), keep = std::move(keep)] {
                         if (ModalWindowHandle::forWidget(view).isOpen() && !(keep && keep()))
                             again();
                     });
}

} // namespace

ModalWindowHandle showConfiguration(CloudSyncManager& manager)
{
    auto* view = new CloudSyncConfigurationView(manager);
    followLanguage(view, [&manager] { showConfiguration(manager); });
    return ModalWindowController::shared().present(
        view, {.title = localized(QStringLiteral("cloud_sync_title")), .width = 600, .height = 500});
}

ModalWindowHandle showSignIn(CloudSyncManager& manager)
{
    auto* view = new CloudAuthenticationView(manager);
    followLanguage(view, [&manager] { showSignIn(manager); }, [view] { return view->model().isWaiting(); });
    return ModalWindowController::shared().present(
        view, {.title = localized(QStringLiteral("cloud_sync_authentication_title")), .width = 600, .height = 700});
}

ModalWindowHandle showHistory(CloudSyncManager& manager, const QUuid& selected)
{
    auto* view = new CloudSyncHistoryView(manager);
    view->selectRecord(selected);
    followLanguage(view, [&manager, view] { showHistory(manager, view->selectedRecordId()); });
    return ModalWindowController::shared().present(
        view, {.title = localized(QStringLiteral("cloud_sync_sync_history")), .width = 800, .height = 500});
}

} // namespace wisp::CloudWindows
