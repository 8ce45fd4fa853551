#pragma once

#include "cloud/CloudSyncConfiguration.h"
#include "ui/common/Tints.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace wisp {

class CloudSyncManager;

// The cloud sync engine's published state, as plain values the cloud views
// read (and tests write).
struct CloudSyncState {
    bool isEnabled = false;
    CloudProvider provider = CloudProvider::iCloud;
    CloudSyncStatus status = CloudSyncStatus::notConfigured;
    bool isSyncing = false;
    float progress = 0.0f;
    QString currentFile;
    std::optional<QDateTime> lastSyncDate;
    std::optional<QString> errorMessage;
    std::optional<QString> syncMessage;

    static CloudSyncState of(const CloudSyncManager& manager);
};

// Whether the configured drive can take uploads, as last checked (see
// CloudAccessModel). For iCloud Drive, the reason when it cannot.
struct CloudAccess {
    bool signedIn = false;
    std::optional<QString> iCloudProblem;

    bool operator==(const CloudAccess& other) const = default;
};

// How every cloud view shows the sync state: status colours and words, the
// drive's symbol and name, the signed-in line, which quick actions are
// offered, and progress as a percentage.
class CloudStatusModel {
public:
    static Tint statusTint(CloudSyncStatus status);
    static QString statusText(CloudSyncStatus status);

    // Our icon of the drive (resources/icons/<name>.svg) and its name.
    static QString driveIcon(CloudProvider provider);
    static QString driveName(CloudProvider provider);

    struct Line {
        QString text;
        Tint tint = Tint::Gray;
    };
    // "Signed in" in green; otherwise, in red, the iCloud Drive folder's
    // problem or "not signed in".
    static Line signInLine(CloudProvider provider, const CloudAccess& access);

    struct QuickActions {
        bool syncNowEnabled = false;
        bool showSignIn = false; // a web drive that is not signed in
    };
    static QuickActions quickActions(const CloudSyncState& state, const CloudAccess& access);

    // The outcome of the last run ("No new backups to upload"), shown under the
    // status unless the error row already says the same.
    static std::optional<QString> outcomeLine(const CloudSyncState& state);

    // Whole percent, cut toward zero, within 0 to 100 ("99%" at 0.999); a
    // value that is not a number shows 0.
    static QString percentText(float progress);
};

} // namespace wisp
