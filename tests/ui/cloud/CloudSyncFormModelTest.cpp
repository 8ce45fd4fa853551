// label: cloud_setup
#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "ui/cloud/CloudSyncFormModel.h"

#include "fakes/ScriptedCloudProvider.h"
#include "support/CloudSyncPrinters.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wisp;
using Check = CloudSyncFormModel::ConnectionTest;

// Checks the logic behind the sync settings form: which groups show, which picker row matches a
// stored value, what the sign-in and test lines say, how retry numbers are read and written, and
// how edits are saved. All but the last are static functions of their arguments, tested without a
// form. commit() is the one that acts: it takes an edited copy of the configuration, compares it
// with the manager's and saves only when something differs. Callers therefore edit a copy and hand
// it over whole.
TEST(CloudSyncFormModel, GroupsFollowTheSwitchesAndTheRun)
{
    const struct {
        bool enabled, autoSync, syncing;
        bool drive, settings, interval, status, progress;
    } cases[] = {
        {false, true, false, false, false, false, false, false},
        {false, true, true, false, false, false, false, true}, // a run ending after sync was switched off
        {true, true, false, true, true, true, true, false},
        {true, false, true, true, true, false, true, true},
    };
    // The drive, settings and status groups follow the main switch. The interval needs both that
    // and autoSync, while progress follows the run alone, so it can show with sync off.
    for (const auto& c : cases) {
        CloudSyncConfiguration config;
        config.isEnabled = c.enabled;
        config.autoSync = c.autoSync;
        const auto g = CloudSyncFormModel::groups(config, c.syncing);
        // Labels a failure with the three inputs as digits: "010" is sync off, autoSync on, no
        // run.
        const std::string what = std::to_string(c.enabled) + std::to_string(c.autoSync) + std::to_string(c.syncing);
        EXPECT_EQ(g.driveBlocks, c.drive) << what;
        EXPECT_EQ(g.syncSettings, c.settings) << what;
        EXPECT_EQ(g.interval, c.interval) << what;
        EXPECT_EQ(g.status, c.status) << what;
        EXPECT_EQ(g.progress, c.progress) << what;
    }
}

TEST(CloudSyncFormModel, PickerRowsForStoredValues)
{
    // Only an exact match selects a row: 3600 seconds is row 2, but 3600.5 gives -1, as do 1000
    // and 0. A stored value that is not offered is thus reported as having no row rather than
    // moved to the nearest one.
    const struct {
        double seconds;
        int index;
    } intervals[] = {{900, 0}, {3600, 2}, {86400, 6}, {1000, -1}, {0, -1}, {3600.5, -1}};
    for (const auto& i : intervals)
        EXPECT_EQ(CloudSyncFormModel::intervalIndex(i.seconds), i.index) << i.seconds;
    // Pins a row in the middle of the list: 21600 seconds is six hours.
    EXPECT_EQ(CloudSyncFormModel::intervals()[4].seconds, 21600);

    EXPECT_EQ(CloudSyncFormModel::pickerIndex(CloudProvider::iCloud), 0);
    EXPECT_EQ(CloudSyncFormModel::pickerIndex(CloudProvider::googleDrive), 1);
    EXPECT_EQ(CloudSyncFormModel::pickerIndex(CloudProvider::oneDrive), 3);
    // A custom drive can be stored but has no row in the picker, hence -1.
    EXPECT_EQ(CloudSyncFormModel::pickerIndex(CloudProvider::custom), -1);
}

TEST(CloudSyncFormModel, SignInRowByDrive)
{
    const struct {
        const char* name;
        CloudProvider provider;
        CloudAccess access;
        QString folder;
        QString status;
        QString button;      // empty: no button
        QString folderText;  // empty: no folder row
    } cases[] = {
        {"iCloud, no folder", CloudProvider::iCloud, {false, localized("icloud_drive_unavailable")}, "",
         localized("icloud_drive_unavailable"), "", localized("icloud_drive_folder_none")},
        {"iCloud, folder", CloudProvider::iCloud, {true, std::nullopt}, "/home/me/iCloud",
         localized("cloud_sync_authenticated"), "", "/home/me/iCloud"},
        {"Dropbox, signed out", CloudProvider::dropbox, {false, std::nullopt}, "/home/me/iCloud",
         localized("cloud_sync_not_authenticated"), localized("cloud_sync_authenticate"), ""},
        {"OneDrive, signed in", CloudProvider::oneDrive, {true, std::nullopt}, "",
         localized("cloud_sync_authenticated"), localized("cloud_sync_reauthenticate"), ""},
        {"custom", CloudProvider::custom, {false, std::nullopt}, "", localized("cloud_sync_not_authenticated"),
         localized("cloud_sync_authenticate"), ""},
    };
    // iCloud gets a folder row and never a button; the other drives get a button and no folder
    // row. The signed-out Dropbox case passes a folder path on purpose, to show that it is
    // ignored. Being signed in only changes the button's words.
    for (const auto& c : cases) {
        const auto row = CloudSyncFormModel::signInRow(c.provider, c.access, c.folder);
        EXPECT_EQ(row.status.text, c.status) << c.name;
        EXPECT_EQ(row.showButton, !c.button.isEmpty()) << c.name;
        EXPECT_EQ(row.buttonText, c.button) << c.name;
        EXPECT_EQ(row.showFolderRow, !c.folderText.isEmpty()) << c.name;
        EXPECT_EQ(row.folderText, c.folderText) << c.name;
    }
}

TEST(CloudSyncFormModel, ConnectionTestLineIsColouredByTheOutcome)
{
    // In German the failure's words contain the word for "success": the colour
    // must still say failure.
    LanguageManager::shared().setLanguage("Deutsch");
    // Confirms the premise first: if the German text no longer contained that word, the colour
    // checks below would prove nothing about it.
    ASSERT_TRUE(localized("cloud_sync_connection_failed").contains(localized("success"), Qt::CaseInsensitive));
    EXPECT_EQ(CloudSyncFormModel::testLine(Check::failed)->tint, Tint::Red);
    EXPECT_EQ(CloudSyncFormModel::testLine(Check::succeeded)->tint, Tint::Green);
    // While a test runs there is text but no tint, because there is no outcome yet; with no test
    // at all there is no line.
    EXPECT_EQ(CloudSyncFormModel::testLine(Check::testing)->tint, std::nullopt);
    EXPECT_EQ(CloudSyncFormModel::testLine(Check::testing)->text, localized("cloud_sync_testing"));
    EXPECT_FALSE(CloudSyncFormModel::testLine(Check::none).has_value());
    // The language is shared by the whole process, so it is set back for whatever runs next.
    LanguageManager::shared().setLanguage("English");

    EXPECT_TRUE(CloudSyncFormModel::canTestConnection(Check::none));
    EXPECT_TRUE(CloudSyncFormModel::canTestConnection(Check::failed));
    // A running test blocks a second one, whereas a failed test may be repeated.
    EXPECT_FALSE(CloudSyncFormModel::canTestConnection(Check::testing));
}

TEST(CloudSyncFormModel, RetryNumbersInTwoLocales)
{
    // The locales are passed in, so the results do not depend on the machine's own settings.
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(CloudSyncFormModel::retriesText(1200, en), "1,200");
    EXPECT_EQ(CloudSyncFormModel::retriesText(1200, de), "1.200");
    EXPECT_EQ(CloudSyncFormModel::delayText(2.5, en), "2.5");
    EXPECT_EQ(CloudSyncFormModel::delayText(2.5, de), "2,5");
    EXPECT_EQ(CloudSyncFormModel::delayText(30, de), "30");

    EXPECT_EQ(CloudSyncFormModel::parseRetries(" 5 ", en), 5);
    // The point groups thousands in German, so "1.200" is 1200 there. In English it is the decimal
    // point, so "2.5" is no whole number and is rejected instead of being cut to 2.
    EXPECT_EQ(CloudSyncFormModel::parseRetries("1.200", de), 1200);
    EXPECT_EQ(CloudSyncFormModel::parseRetries("2.5", en), std::nullopt);
    EXPECT_EQ(CloudSyncFormModel::parseRetries("drei", de), std::nullopt);
    EXPECT_EQ(CloudSyncFormModel::parseRetries("", en), std::nullopt);

    EXPECT_EQ(CloudSyncFormModel::parseDelay("1.5", en), 1.5);
    EXPECT_EQ(CloudSyncFormModel::parseDelay("1,5", de), 1.5);
    EXPECT_EQ(CloudSyncFormModel::parseDelay("abc", en), std::nullopt);
    // Number parsers can accept "inf" and "nan" as doubles, but neither is a usable delay, so both
    // must count as invalid input.
    EXPECT_EQ(CloudSyncFormModel::parseDelay("inf", en), std::nullopt);
    EXPECT_EQ(CloudSyncFormModel::parseDelay("nan", en), std::nullopt);
}

TEST(CloudSyncFormModel, EachEditIsSavedOnce)
{
    auto script = std::make_shared<test::Script>();
    CloudSyncManager manager(test::scriptedDependencies(script, test::TestEnvironment::makeTempDir("h") + "/h.json"));
    // The spy hears every key written to the shared defaults, so saves() has to pick out the
    // configuration's own.
    QSignalSpy writes(&UserDefaults::standard(), &UserDefaults::valueChanged);
    auto saves = [&] {
        const qsizetype n = std::count_if(writes.begin(), writes.end(), [](const QList<QVariant>& args) {
            return args[0].toString() == "CloudSyncConfiguration";
        });
        // Clearing after the count makes each call report only the writes since the previous one,
        // so one check covers one commit.
        writes.clear();
        return n;
    };
    CloudSyncConfiguration c = manager.configuration();
    c.isEnabled = true;
    c.autoSync = false;
    CloudSyncFormModel::commit(manager, c);
    EXPECT_EQ(saves(), 1);
    EXPECT_TRUE(manager.cloudProvider()); // the save built the provider

    // Each keystroke changes the folder and so costs exactly one save; the last one leaves "Wis"
    // for the checks below.
    for (const char* typed : {"W", "Wi", "Wis"}) { // keystrokes in the folder field
        c.syncFolder = typed;
        CloudSyncFormModel::commit(manager, c);
        EXPECT_EQ(saves(), 1) << typed;
    }
    CloudSyncFormModel::commit(manager, c); // nothing changed
    EXPECT_EQ(saves(), 0);

    c.provider = CloudProvider::oneDrive; // the switch saves; no second save
    CloudSyncFormModel::commit(manager, c);
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(manager.configuration().provider, CloudProvider::oneDrive);
    // Reads back what was written rather than what the manager holds. The single save for the
    // drive switch must store the new provider and still carry the folder typed earlier.
    const auto stored = CloudSyncConfiguration::fromJson(*UserDefaults::standard().data("CloudSyncConfiguration"));
    EXPECT_EQ(stored->syncFolder, "Wis");
    EXPECT_EQ(stored->provider, CloudProvider::oneDrive);
}
