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

ModalWindowHandle showConfiguration(const ViewEnvironment& env)
{
    auto* view = new CloudSyncConfigurationView(env);
    followLanguage(view, [env] { showConfiguration(env); });
    return ModalWindowController::shared().present(
        view, {.title = localized(QStringLiteral("cloud_sync_title")), .width = 600, .height = 500});
}

ModalWindowHandle showSignIn(const ViewEnvironment& env)
{
    auto* view = new CloudAuthenticationView(required(env.cloudSyncManager));
    followLanguage(view, [env] { showSignIn(env); }, [view] { return view->model().isWaiting(); });
    return ModalWindowController::shared().present(
        view, {.title = localized(QStringLiteral("cloud_sync_authentication_title")), .width = 600, .height = 700});
}

ModalWindowHandle showHistory(const ViewEnvironment& env, const QUuid& selected)
{
    auto* view = new CloudSyncHistoryView(env);
    view->selectRecord(selected);
    followLanguage(view, [env, view] { showHistory(env, view->selectedRecordId()); });
    return ModalWindowController::shared().present(
        view, {.title = localized(QStringLiteral("cloud_sync_sync_history")), .width = 800, .height = 500});
}

} // namespace wisp::CloudWindows
