#pragma once

namespace wisp::LayerHooks {

// The hooks through which the lower layers reach the ones above them. The
// shell installs them all at start-up, before the registry is first made;
// tests install the ones they need.

// The registry's hot keys: HotKeyManager::shared().
void installHotKeys();
// The registry's activity tick: ActivityDetectionManager::shared().
void installActivityProbe();
// The registry's backup sessions: BackupManager::shared()'s batch run.
void installBatchBackup();
// PermissionManager's alert: the message box.
void installPermissionAlert();
// The description prompt's window: DescriptionInputPanel.
void installDescriptionWindow();
// The backup engine's cloud hand-off: CloudSyncManager::shared().
void installCloudHandOff();
// The start-up pass's sweep of the partial copies of cut-short cloud uploads.
void installLeftoverSweep();

// The store's way out when it cannot be opened: its message on stderr, then
// the process ends with status 1 once the background work has ended.
void installStoreFailure();

void installAll();

} // namespace wisp::LayerHooks
