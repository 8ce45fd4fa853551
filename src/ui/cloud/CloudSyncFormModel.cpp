/*
 * Turns the configuration, the drive's access state and typed text into plain values for the form,
 * and stores the form's edits. The functions are static and hold no state; commit() alone reaches
 * the manager. Lists and lookups go in pairs: an index returned by pickerIndex() or
 * intervalIndex() is valid for a control filled in the order of pickerProviders() or intervals().
 * The number texts pair up likewise, and need the same locale in both directions.
 */
#include "ui/cloud/CloudSyncFormModel.h"

#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"

#include <cmath>

namespace wisp {

// The interval needs both switches, while progress looks at neither. With sync off, autoSync on
// and a run still going, progress is the one group shown.
CloudSyncFormModel::Groups CloudSyncFormModel::groups(const CloudSyncConfiguration& configuration, bool isSyncing)
{
    Groups g;
    g.driveBlocks = configuration.isEnabled;
    g.syncSettings = configuration.isEnabled;
    g.interval = configuration.isEnabled && configuration.autoSync;
    g.status = configuration.isEnabled;
    g.progress = isSyncing;
    return g;
}

QList<CloudProvider> CloudSyncFormModel::pickerProviders()
{
    return {CloudProvider::iCloud, CloudProvider::googleDrive, CloudProvider::dropbox, CloudProvider::oneDrive};
}

int CloudSyncFormModel::pickerIndex(CloudProvider provider)
{
    return static_cast<int>(pickerProviders().indexOf(provider));
}

QList<CloudSyncFormModel::Interval> CloudSyncFormModel::intervals()
{
    // Seconds for each label, such as 3 hours × 3600 = 10800. Whole numbers of this size are exact
    // in a double, which is what lets intervalIndex() compare with ==.
    return {{"cloud_sync_interval_15min", 900},     {"cloud_sync_interval_30min", 1800},
            {"cloud_sync_interval_1hour", 3600},    {"cloud_sync_interval_3hours", 10800},
            {"cloud_sync_interval_6hours", 21600},  {"cloud_sync_interval_12hours", 43200},
            {"cloud_sync_interval_24hours", 86400}};
}

// 3600 gives row 2; 3601 gives -1 and is not rounded to the nearest choice.
int CloudSyncFormModel::intervalIndex(double seconds)
{
    const QList<Interval> all = intervals();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].seconds == seconds)
            return i;
    return -1;
}

// A row has either the folder or the button, never both. For iCloud Drive buttonText stays empty;
// any other drive, the custom one included, gets the button.
CloudSyncFormModel::SignInRow CloudSyncFormModel::signInRow(CloudProvider provider, const CloudAccess& access,
                                                            const QString& iCloudFolder)
{
    SignInRow row;
    row.status = CloudStatusModel::signInLine(provider, access);
    if (provider == CloudProvider::iCloud) {
        row.showFolderRow = true;
        row.folderText = iCloudFolder.isEmpty() ? localized(QStringLiteral("icloud_drive_folder_none")) : iCloudFolder;
    } else {
        row.showButton = true;
        row.buttonText = localized(access.signedIn ? QStringLiteral("cloud_sync_reauthenticate")
                                                   : QStringLiteral("cloud_sync_authenticate"));
    }
    return row;
}

std::optional<CloudSyncFormModel::TestLine> CloudSyncFormModel::testLine(ConnectionTest test)
{
    switch (test) {
    case ConnectionTest::none: return std::nullopt;
    case ConnectionTest::testing: return TestLine{localized(QStringLiteral("cloud_sync_testing")), std::nullopt};
    case ConnectionTest::succeeded:
        return TestLine{localized(QStringLiteral("cloud_sync_connection_success")), Tint::Green};
    case ConnectionTest::failed: return TestLine{localized(QStringLiteral("cloud_sync_connection_failed")), Tint::Red};
    }
    // Reached just for a value outside the enumerators. The switch has no default case, so a
    // compiler can warn when a new test state is not handled.
    return std::nullopt;
}

bool CloudSyncFormModel::canTestConnection(ConnectionTest test)
{
    return test != ConnectionTest::testing;
}

QString CloudSyncFormModel::retriesText(qint64 retries, const QLocale& locale) { return locale.toString(retries); }

// Spaces around the number are ignored: " 3 " gives 3, while "3.5" and an empty text give none.
std::optional<qint64> CloudSyncFormModel::parseRetries(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const qint64 value = locale.toLongLong(text.trimmed(), &ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString CloudSyncFormModel::delayText(double seconds, const QLocale& locale)
{
    // Writes the fewest digits that read back as the same double, so 2.5 shows as "2.5" and
    // showing then parsing a delay does not change it.
    return locale.toString(seconds, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> CloudSyncFormModel::parseDelay(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

void CloudSyncFormModel::commit(CloudSyncManager& manager, const CloudSyncConfiguration& edited)
{
    if (manager.configuration() == edited)
        return;
    // Compared before setConfiguration(), because afterwards the manager holds the new drive and
    // the difference is gone. Changing the folder from "A" to "B" saves here; changing the drive
    // does not.
    const bool driveChanged = manager.configuration().provider != edited.provider;
    manager.setConfiguration(edited);
    if (!driveChanged)
        manager.saveConfiguration();
}

} // namespace wisp
