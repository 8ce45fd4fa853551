/*
 * Connects interfaces declared in the lower layers to the objects above them that do the work.
 * Each install function hands over either a callback or the address of a long-lived adapter, so
 * the lower layers need no include of the upper ones. The singletons used in callbacks are looked
 * up when the callback runs, not when it is installed. The hooks have to be in place before the
 * code that relies on them runs.
 */
#include "app/LayerHooks.h"

#include "app/QuitCoordinator.h"

#include "backup/BackupManager.h"
#include "cloud/CloudSyncManager.h"
#include "restore/LeftoverSweep.h"
#include "store/PermissionAlert.h"
#include "store/PersistenceController.h"
#include "store/ProjectBatchBackup.h"
#include "store/ProjectHotKeyRegistrar.h"
#include "store/UserActivityProbe.h"
#include "triggers/ActivityDetectionManager.h"
#include "triggers/DescriptionInputManager.h"
#include "triggers/HotKeyManager.h"
#include "ui/common/DescriptionInputPanel.h"
#include "ui/common/PermissionAlertBox.h"

#include <cstdio>
#include <cstdlib>

namespace wisp::LayerHooks {

namespace {

// The detector, as the registry's tick uses it: input watched, the checks
// run by the tick instead of the detector's own timer (the scheduler starts
// that again when it starts monitoring).
class DetectorActivityProbe final : public UserActivityProbe {
public:
    void takeOverChecks() override
    {
        // The order matters: the timer is stopped after monitoring has started, so that input
        // stays watched while the tick alone decides when to check.
        ActivityDetectionManager& detector = ActivityDetectionManager::shared();
        detector.startMonitoring();
        detector.stopActivityTimer();
    }
    bool checkUserActive() override
    {
        // The detector's flag only turns off in its own check.
        ActivityDetectionManager& detector = ActivityDetectionManager::shared();
        detector.performActivityCheck();
        return detector.isUserActive();
    }
};

} // namespace

void installHotKeys()
{
    ProjectHotKeyRegistrar::setSharedProvider([]() -> ProjectHotKeyRegistrar* { return &HotKeyManager::shared(); });
}

void installActivityProbe()
{
    // Static because only its address is handed over: it has to outlive this call. A second
    // install passes the same object again.
    static DetectorActivityProbe probe;
    UserActivityProbe::install(&probe);
}

void installBatchBackup()
{
    ProjectBatchBackup::install([](const QList<ProjectPtr>& projects, const std::optional<QString>& description,
                                   ProjectBatchBackup::Done done) {
        // The batch result is reduced to its succeeded projects. `done` is captured by value, so
        // it remains valid if the backup finishes after this function has returned, and it may be
        // empty.
        BackupManager::shared().backupProjects(projects, description,
                                               [done](const BackupManager::BatchResult& result) {
                                                   if (done)
                                                       done(result.succeededProjects);
                                               });
    });
}

void installPermissionAlert()
{
    static PermissionAlertBox box;
    PermissionAlert::install(&box);
}

void installDescriptionWindow()
{
    // Each call makes a new panel and returns it as a bare pointer, so its lifetime is in the
    // hands of the caller.
    DescriptionInputManager::installWindowFactory(
        [](DescriptionInputManager& manager) -> DescriptionInputWindow* { return new DescriptionInputPanel(manager); });
}

void installCloudHandOff()
{
    CloudSyncManager::registerBackupHandOff();
}

void installLeftoverSweep()
{
    LeftoverSweep::install([] { return CloudSyncManager::shared().interruptedCopySweep(); });
}

void installStoreFailure()
{
    PersistenceController::installOpenFailure([](const QString& message) {
        // The message goes through "%s", so a percent sign in it is printed as it stands. It is
        // flushed before the process starts to leave.
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        std::fflush(stderr);
        leaveWithCode(EXIT_FAILURE);
    });
}

void installAll()
{
    // First, so that the way out is already there should a later step open the store.
    installStoreFailure();
    installHotKeys();
    installActivityProbe();
    installBatchBackup();
    installPermissionAlert();
    installDescriptionWindow();
    installCloudHandOff();
    installLeftoverSweep();
}

} // namespace wisp::LayerHooks
