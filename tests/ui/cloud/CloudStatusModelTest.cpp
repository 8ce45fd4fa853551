// label: cloud_setup
#include "cloud/CloudSyncManager.h"
#include "cloud/iCloudProvider.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudAccessModel.h"
#include "ui/cloud/CloudStatusModel.h"

#include "fakes/ScriptedCloudProvider.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unistd.h>

using namespace wisp;

// Checks how sync state is turned into what the cloud views show: colours, words, icons, the
// sign-in line, the quick actions and the progress text. CloudStatusModel is used only through
// static functions, so its tests are tables of inputs and expected outputs. CloudAccessModel is
// different: it watches a live manager and the iCloud folder setting and emits changed() when
// access changes. Its CloudAccess value is the kind that signInLine() and quickActions() take,
// which ties the two models together.
TEST(CloudStatusModel, StatusColoursAndWords)
{
    const struct {
        CloudSyncStatus status;
        Tint tint;
        const char* key;
    } cases[] = {
        {CloudSyncStatus::notConfigured, Tint::Gray, "cloud_sync_not_configured"},
        {CloudSyncStatus::configured, Tint::Blue, "cloud_sync_configured"},
        {CloudSyncStatus::syncing, Tint::Orange, "cloud_sync_syncing"},
        {CloudSyncStatus::synced, Tint::Green, "cloud_sync_synced"},
        {CloudSyncStatus::error, Tint::Red, "cloud_sync_error"},
        {CloudSyncStatus::paused, Tint::Yellow, "cloud_sync_paused"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CloudStatusModel::statusTint(c.status), c.tint) << c.key;
        EXPECT_EQ(CloudStatusModel::statusText(c.status), localized(c.key));
    }
    // Yellow stays readable as text on the light theme's white.
    EXPECT_LT(tintColor(Tint::Yellow, false).lightnessF(), 0.35);
}

TEST(CloudStatusModel, DriveSymbolsAndNames)
{
    const struct {
        CloudProvider provider;
        const char* icon;
        QString name;
    } cases[] = {
        {CloudProvider::iCloud, "icloud", "iCloud Drive"},
        {CloudProvider::dropbox, "shippingbox", "Dropbox"},
        {CloudProvider::googleDrive, "globe", "Google Drive"},
        {CloudProvider::oneDrive, "cloud", "OneDrive"},
        {CloudProvider::custom, "externaldrive", localized("cloud_provider_custom")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CloudStatusModel::driveIcon(c.provider), c.icon);
        // Comparing names alone would accept an icon that does not exist; the name must also
        // resolve to a path.
        EXPECT_FALSE(Icons::path(c.icon).isEmpty()) << c.icon;
        EXPECT_EQ(CloudStatusModel::driveName(c.provider), c.name);
    }
}

TEST(CloudStatusModel, SignedInLineAndQuickActions)
{
    const CloudAccess signedIn{true, std::nullopt};
    const CloudAccess notSignedIn{false, std::nullopt};
    // An iCloud problem carries its own text, which replaces the general "not authenticated" line.
    const CloudAccess noICloudFolder{false, localized("icloud_drive_unavailable")};
    const struct {
        const char* name;
        bool enabled;
        bool syncing;
        CloudProvider provider;
        CloudAccess access;
        QString line;
        Tint tint;
        bool syncNow;
        bool signInButton;
    } cases[] = {
        {"off", false, false, CloudProvider::dropbox, notSignedIn, localized("cloud_sync_not_authenticated"),
         Tint::Red, false, false},
        {"off while a run ends", false, true, CloudProvider::dropbox, notSignedIn,
         localized("cloud_sync_not_authenticated"), Tint::Red, false, false},
        {"iCloud without folder", true, false, CloudProvider::iCloud, noICloudFolder,
         localized("icloud_drive_unavailable"), Tint::Red, true, false},
        {"iCloud usable", true, false, CloudProvider::iCloud, signedIn, localized("cloud_sync_authenticated"),
         Tint::Green, true, false},
        {"Dropbox without token", true, false, CloudProvider::dropbox, notSignedIn,
         localized("cloud_sync_not_authenticated"), Tint::Red, true, true},
        {"Dropbox signed in", true, false, CloudProvider::dropbox, signedIn, localized("cloud_sync_authenticated"),
         Tint::Green, true, false},
        {"custom, syncing", true, true, CloudProvider::custom, notSignedIn, localized("cloud_sync_not_authenticated"),
         Tint::Red, false, true},
    };
    // Sync Now depends on the switch and the run, not on access: iCloud without a folder still has
    // it enabled, while "custom, syncing" does not. The sign-in button needs sync on, a drive
    // other than iCloud and no sign-in, and a run in progress does not hide it.
    for (const auto& c : cases) {
        CloudSyncState state;
        state.isEnabled = c.enabled;
        state.isSyncing = c.syncing;
        state.provider = c.provider;
        // The line is built from drive and access alone, so switching sync off does not change it.
        const auto line = CloudStatusModel::signInLine(c.provider, c.access);
        EXPECT_EQ(line.text, c.line) << c.name;
        EXPECT_EQ(line.tint, c.tint) << c.name;
        const auto actions = CloudStatusModel::quickActions(state, c.access);
        EXPECT_EQ(actions.syncNowEnabled, c.syncNow) << c.name;
        EXPECT_EQ(actions.showSignIn, c.signInButton) << c.name;
    }
}

TEST(CloudStatusModel, PercentAndOutcomeLine)
{
    // Fractions are cut, not rounded: 0.999 stays at 99%, so 100% is not shown early. Yet 0.29f is
    // stored slightly below 0.29 and must still give 29%, which a plain cut of the product in
    // double precision would turn into 28%. Values outside 0 to 1 are clamped, and NaN counts as
    // 0.
    const struct {
        float progress;
        const char* text;
    } percents[] = {{0.0f, "0%"},   {0.29f, "29%"},  {0.5f, "50%"}, {0.999f, "99%"},
                    {1.0f, "100%"}, {-0.2f, "0%"},   {1.7f, "100%"},
                    {std::numeric_limits<float>::quiet_NaN(), "0%"}};
    for (const auto& p : percents)
        EXPECT_EQ(CloudStatusModel::percentText(p.progress), p.text) << p.progress;

    // A fresh state has no message, so there is no line at all rather than an empty one.
    CloudSyncState state;
    EXPECT_EQ(CloudStatusModel::outcomeLine(state), std::nullopt);
    state.syncMessage = "No new backups to upload";
    EXPECT_EQ(CloudStatusModel::outcomeLine(state), "No new backups to upload");
    state.errorMessage = state.syncMessage; // the error row says it already
    EXPECT_EQ(CloudStatusModel::outcomeLine(state), std::nullopt);
}

TEST(CloudAccessModel, FollowsTheICloudFolderWithoutCreatingAnything)
{
    auto script = std::make_shared<test::Script>();
    CloudSyncManager manager(test::scriptedDependencies(script, test::TestEnvironment::makeTempDir("h") + "/h.json"));
    CloudSyncConfiguration c = manager.configuration();
    c.isEnabled = true;
    c.autoSync = false;
    manager.setConfiguration(c);
    manager.saveConfiguration();

    const QString root = test::TestEnvironment::makeTempDir("icloud");
    // With mode 0 the folder exists but cannot be listed, which is a different problem from a
    // missing one. The mode is put back at the end of the test.
    ASSERT_TRUE(QDir(root).mkdir("locked"));
    ::chmod(QFile::encodeName(root + "/locked").constData(), 0);
    CloudAccessModel state(manager);
    // The spy is attached after the model is built, so only later changes are counted.
    QSignalSpy changes(&state, &CloudAccessModel::changed);
    EXPECT_EQ(state.access().iCloudProblem, localized("icloud_drive_unavailable"));

    struct Case {
        QString folder;
        std::optional<QString> problem;
    };
    // Each step must change the reported problem, since one signal is expected per step. The list
    // starts from "unavailable", which is the state before the loop, and returns to it with the
    // empty path.
    QList<Case> cases = {{root + "/missing", localized("icloud_drive_directory_not_found")},
                         {root, std::nullopt},
                         {"", localized("icloud_drive_unavailable")}};
    // Index 1 puts the locked folder between the missing and the usable one, so neighbouring cases
    // still differ.
    if (::geteuid() != 0) // permissions do not stop root
        cases.insert(1, {root + "/locked", localized("icloud_drive_directory_not_readable")});
    for (const Case& k : cases) {
        // The count is taken per step: exactly one more signal is allowed, so both a missed change
        // and a doubled one fail.
        const qsizetype before = changes.size();
        ICloudDriveFolder::setPath(k.folder); // the setting's change alone is enough
        EXPECT_EQ(changes.size(), before + 1) << k.folder.toStdString();
        EXPECT_EQ(state.access().iCloudProblem, k.problem) << k.folder.toStdString();
        EXPECT_EQ(state.isSignedIn(), !k.problem.has_value()) << k.folder.toStdString();
    }
    // Only the folder made by the test is there, so checking root/missing did not create it.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"locked"});

    // Another drive: signed in by its token, re-checked on the settings' change.
    c = manager.configuration();
    // The iCloud path is still empty at this point. Switching drives must therefore clear the
    // iCloud problem, and being signed in now depends on the Dropbox token alone.
    c.provider = CloudProvider::dropbox;
    manager.setConfiguration(c);
    EXPECT_FALSE(state.isSignedIn());
    EXPECT_FALSE(state.access().iCloudProblem.has_value());
    manager.storeCredentials(CloudProvider::dropbox, "a", "r", std::nullopt);
    EXPECT_TRUE(state.isSignedIn());
    ::chmod(QFile::encodeName(root + "/locked").constData(), 0700);
}
