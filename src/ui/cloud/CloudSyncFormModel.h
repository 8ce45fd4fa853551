#pragma once

#include "ui/cloud/CloudStatusModel.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace wisp {

class CloudSyncManager;

// What the cloud sync configuration form shows and how its edits are stored:
// which groups are present, the drive and interval choices, the sign-in row
// (with the iCloud Drive folder row), the connection test's line and the
// retry fields' number texts.
class CloudSyncFormModel {
public:
    struct Groups {
        bool driveBlocks = false;  // drive, folder and sign-in rows
        bool syncSettings = false;
        bool interval = false;
        bool status = false;
        bool progress = false;     // while a run lasts, sync on or off
    };
    static Groups groups(const CloudSyncConfiguration& configuration, bool isSyncing);

    // The drives the picker offers, in its order (the custom drive is not).
    static QList<CloudProvider> pickerProviders();
    // The picker's row of `provider`; -1 (no selection) for one it lacks.
    static int pickerIndex(CloudProvider provider);

    struct Interval {
        const char* key;
        double seconds;
    };
    static QList<Interval> intervals();
    // The row whose seconds equal `seconds` exactly; -1 for any other value.
    static int intervalIndex(double seconds);

    struct SignInRow {
        CloudStatusModel::Line status;
        bool showButton = false; // web drives only
        QString buttonText;      // sign in, or sign in again when signed in
        bool showFolderRow = false; // iCloud Drive: the local folder standing for it
        QString folderText;         // the folder, or "none chosen"
    };
    static SignInRow signInRow(CloudProvider provider, const CloudAccess& access, const QString& iCloudFolder);

    enum class ConnectionTest { none, testing, succeeded, failed };
    struct TestLine {
        QString text;
        std::optional<Tint> tint; // none: the secondary text colour
    };
    // Coloured by the outcome, never by the words.
    static std::optional<TestLine> testLine(ConnectionTest test);
    // A second test cannot start while the form's test is under way (a
    // sign-in started elsewhere gives way to a new test).
    static bool canTestConnection(ConnectionTest test);

    // The retry fields: whole numbers and decimals in `locale`'s forms. A text
    // that does not parse (or a delay that is not a finite number) is none,
    // and the stored value stays.
    static QString retriesText(qint64 retries, const QLocale& locale);
    static std::optional<qint64> parseRetries(const QString& text, const QLocale& locale);
    static QString delayText(double seconds, const QLocale& locale);
    static std::optional<double> parseDelay(const QString& text, const QLocale& locale);

    // Stores one edit of the settings: assigns it and saves once. A change of
    // drive is saved by the switch itself, so it is not saved a second time;
    // an edit that changes nothing saves nothing.
    static void commit(CloudSyncManager& manager, const CloudSyncConfiguration& edited);
};

} // namespace wisp
