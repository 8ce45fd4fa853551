#pragma once

#include <functional>

namespace wisp {

struct BackupRecord;

// What the backup engine hands to cloud sync after a successful backup. The
// cloud subsystem registers the object that answers; until one is registered
// cloud sync counts as not configured and nothing is handed off.
class CloudSyncHandOff {
public:
    virtual ~CloudSyncHandOff() = default;

    // Cloud sync is switched on.
    virtual bool isEnabled() const = 0;
    // Every new archive is to be uploaded right after its backup.
    virtual bool syncOnBackup() const = 0;
    // Starts the upload of the archive the record describes and returns at
    // once; the backup neither waits for nor observes the outcome.
    virtual void syncBackup(const BackupRecord& record) = 0;

    // Builds (or returns) the cloud side; called on the GUI thread the first
    // time a backup succeeds, so the cloud service may come into being then.
    using Factory = std::function<CloudSyncHandOff*()>;
    // The cloud subsystem's registration point (call at start-up). An empty
    // factory unregisters.
    static void registerFactory(Factory factory);
    // The registered hand-off, made on first use; a "not configured" one
    // (never enabled) while nothing is registered. Never null.
    static CloudSyncHandOff& current();
};

} // namespace wisp
