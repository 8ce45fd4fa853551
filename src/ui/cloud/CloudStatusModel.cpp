/*
 * Turns the sync manager's state into what the displays show. CloudSyncState::of gathers the
 * values into one struct, and the other functions work from their arguments alone, so the same
 * input gives the same tint or percentage.
 */
#include "ui/cloud/CloudStatusModel.h"

#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"

#include <cmath>

namespace wisp {

// A snapshot that does not follow the manager, so take a new one after a change.
CloudSyncState CloudSyncState::of(const CloudSyncManager& manager)
{
    CloudSyncState s;
    s.isEnabled = manager.configuration().isEnabled;
    s.provider = manager.configuration().provider;
    s.status = manager.syncStatus();
    s.isSyncing = manager.isSyncing();
    s.progress = manager.syncProgress();
    s.currentFile = manager.currentSyncFile();
    s.lastSyncDate = manager.lastSyncDate();
    s.errorMessage = manager.errorMessage();
    s.syncMessage = manager.syncMessage();
    return s;
}

Tint CloudStatusModel::statusTint(CloudSyncStatus status)
{
    switch (status) {
    case CloudSyncStatus::notConfigured: return Tint::Gray;
    case CloudSyncStatus::configured: return Tint::Blue;
    case CloudSyncStatus::syncing: return Tint::Orange;
    case CloudSyncStatus::synced: return Tint::Green;
    case CloudSyncStatus::error: return Tint::Red;
    case CloudSyncStatus::paused: return Tint::Yellow;
    }
    // Reached only by a value outside the cases above.
    return Tint::Gray;
}

QString CloudStatusModel::statusText(CloudSyncStatus status) { return displayName(status); }

QString CloudStatusModel::driveIcon(CloudProvider provider) { return iconName(provider); }

QString CloudStatusModel::driveName(CloudProvider provider) { return displayName(provider); }

CloudStatusModel::Line CloudStatusModel::signInLine(CloudProvider provider, const CloudAccess& access)
{
    // Being signed in wins over an iCloud problem, which is looked at only when iCloud is the
    // drive.
    if (access.signedIn)
        return {localized(QStringLiteral("cloud_sync_authenticated")), Tint::Green};
    if (provider == CloudProvider::iCloud && access.iCloudProblem)
        return {*access.iCloudProblem, Tint::Red};
    return {localized(QStringLiteral("cloud_sync_not_authenticated")), Tint::Red};
}

CloudStatusModel::QuickActions CloudStatusModel::quickActions(const CloudSyncState& state,
                                                                      const CloudAccess& access)
{
    QuickActions a;
    a.syncNowEnabled = state.isEnabled && !state.isSyncing;
    // Does not depend on a run: with Dropbox enabled, not signed in and syncing, sign-in shows
    // while sync-now is off.
    a.showSignIn = state.isEnabled && state.provider != CloudProvider::iCloud && !access.signedIn;
    return a;
}

std::optional<QString> CloudStatusModel::outcomeLine(const CloudSyncState& state)
{
    // A message equal to the error is dropped, so the same text is not shown twice. An unset error
    // never equals a set message.
    if (!state.syncMessage || state.syncMessage->isEmpty() || state.syncMessage == state.errorMessage)
        return std::nullopt;
    return state.syncMessage;
}

QString CloudStatusModel::percentText(float progress)
{
    // NaN counts as 0, since it would pass through the clamp and make the cast to int undefined.
    // Values out of range stop at the ends: 1.7 gives 100% and -0.2 gives 0%.
    double percent = std::isnan(progress) ? 0.0 : static_cast<double>(progress) * 100.0;
    // A hair above the cut, so 0.29f (28.99999...) shows 29 and 0.999 still 99.
    percent = std::floor(std::clamp(percent, 0.0, 100.0) + 1e-4);
    return QString::number(static_cast<int>(std::min(percent, 100.0))) + QLatin1Char('%');
}

} // namespace wisp
