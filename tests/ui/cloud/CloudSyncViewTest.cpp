// label: cloud_setup
#include "cloud/CloudSyncManager.h"
#include "cloud/OAuthManager.h"
#include "store/LanguageManager.h"
#include "util/SafeFormatter.h"
#include "ui/cloud/CloudSyncConfigurationView.h"
#include "ui/cloud/CloudSyncProgressBlock.h"
#include "ui/cloud/CloudSyncStatusGroup.h"
#include "ui/cloud/CloudSyncView.h"
#include "ui/cloud/ConfigurationSection.h"
#include "store/UserDefaults.h"
#include "ui/cloud/StatusOverviewSection.h"

#include "fakes/FakeOAuthBrowser.h"
#include "fakes/RegistryFakes.h"
#include "support/CloudSyncPrinters.h"
#include "support/CloudViewFixture.h"
#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace wisp;
using test::waitUntil;

namespace {

// Hidden and missing labels both give an empty string, so comparing with a real text checks in one
// step that the label is shown and what it says.
QString labelText(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(name);
    return label && label->isVisibleTo(root) ? label->text() : QString();
}

// Visibility is relative to root, so a child in a hidden group counts as hidden even if it was
// never hidden itself.
bool shown(QWidget* root, const char* name)
{
    auto* w = root->findChild<QWidget*>(name);
    return w && w->isVisibleTo(root);
}

// Gives null for an unknown name, and the callers use the result at once, so the names here must
// match the object names set in the views.
QPushButton* button(QWidget* root, const char* name) { return root->findChild<QPushButton*>(name); }

} // namespace

TEST(CloudSyncView, SectionsFollowTheDriveAndItsSignIn)
{
    test::CloudViewFixture cloud;
    // Built once, before the settings change: the cases below check that an open tab follows the
    // manager, not that a new tab starts out right.
    CloudSyncView view(cloud.env);
    view.resize(730, 750);
    view.show();

    // Sync off: no drive column, no sign-in button, only Configure can act.
    auto* drive = view.findChild<QLabel*>("signedInLabel");
    ASSERT_TRUE(drive);
    EXPECT_FALSE(drive->isVisibleTo(&view));
    EXPECT_FALSE(shown(&view, "signInButton"));
    EXPECT_FALSE(button(&view, "syncNowButton")->isEnabled());
    EXPECT_TRUE(button(&view, "configureButton")->isEnabled());
    EXPECT_FALSE(shown(&view, "lastSyncLabel")) << "no sync yet: no last-sync line";

    // For a web drive the sign-in decides the line; for iCloud Drive the folder does, with
    // signedIn false in both cases. The sign-in button is expected in just one row, a web drive
    // without a token, because a missing iCloud folder is not solved by signing in.
    const struct {
        const char* name;
        CloudProvider provider;
        bool signedIn;
        bool iCloudFolder;
        QString line;
        bool signInButton;
    } cases[] = {
        {"Dropbox without token", CloudProvider::dropbox, false, false, localized("cloud_sync_not_authenticated"), true},
        {"Dropbox signed in", CloudProvider::dropbox, true, false, localized("cloud_sync_authenticated"), false},
        {"iCloud without folder", CloudProvider::iCloud, false, false, localized("icloud_drive_unavailable"), false},
        {"iCloud with folder", CloudProvider::iCloud, false, true, localized("cloud_sync_authenticated"), false},
    };
    for (const auto& c : cases) {
        const QString folder = c.iCloudFolder ? cloud.useICloudFolder() : QString();
        // Clears a path that another case may have set, so the cases do not depend on their order.
        // The folder is settled before the drive is enabled, and the view is read straight after
        // that, with no waiting.
        if (!c.iCloudFolder)
            ICloudDriveFolder::setPath({});
        cloud.enable(c.provider, c.signedIn);
        EXPECT_EQ(labelText(&view, "signedInLabel"), c.line) << c.name;
        EXPECT_EQ(shown(&view, "signInButton"), c.signInButton) << c.name;
        // Enabled even without a sign-in or a folder: pressing it then gives the reason, as the
        // next test shows for Google Drive.
        EXPECT_TRUE(button(&view, "syncNowButton")->isEnabled()) << c.name;
        if (!folder.isEmpty()) {
            view.hide(); // showing the tab again checks again, and still creates nothing
            view.show();
            EXPECT_TRUE(QDir(folder).isEmpty()) << c.name;
        }
    }
    EXPECT_TRUE(cloud.script->uploads.isEmpty()) << "showing the tab starts nothing";
    EXPECT_EQ(ModalWindowController::shared().window(), nullptr);
}

TEST(CloudSyncView, SyncNowWithoutASignInRecordsNothingAndSaysWhy)
{
    test::CloudViewFixture cloud;
    cloud.addBackup("Web App", "WebApp_1.zip");
    cloud.addBackup("Web App", "WebApp_2.zip");
    // With no second argument the drive is enabled without being signed in, which is the state the
    // first press has to refuse.
    cloud.enable(CloudProvider::googleDrive);
    CloudSyncView view(cloud.env);
    view.show();

    QTest::mouseClick(button(&view, "syncNowButton"), Qt::LeftButton);
    const QString why = format(localized("cloud_sync_not_signed_in"), QStringLiteral("Google Drive"));
    // Read straight after the click, so the refusal must come at once and not from a started run.
    // Two backups are waiting, yet there must be neither a failed record for them nor an upload.
    EXPECT_EQ(labelText(&view, "errorLabel"), why);
    EXPECT_TRUE(cloud.manager().syncHistory().isEmpty());
    EXPECT_TRUE(cloud.script->uploads.isEmpty());

    // Signed in, the same press uploads both and the tab follows the run.
    cloud.manager().storeCredentials(CloudProvider::googleDrive, "a", "r", std::nullopt);
    // Keeps the first upload pending, so the disabled button and the cleared error can be seen
    // while the run is still going.
    cloud.script->hold = true;
    QTest::mouseClick(button(&view, "syncNowButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cloud.script->held.size() == 1; }));
    EXPECT_FALSE(button(&view, "syncNowButton")->isEnabled());
    EXPECT_FALSE(shown(&view, "errorLabel"));
    // Holding ends before the first upload is released. The other way round, the second upload
    // could be held as well, and the wait below would run out.
    cloud.script->hold = false;
    cloud.script->releaseNext();
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }, 10'000));
    EXPECT_EQ(cloud.manager().syncHistory().size(), 2);
    EXPECT_TRUE(button(&view, "syncNowButton")->isEnabled());
    // Only the beginning is compared, because the rest of the line depends on when the run ended.
    EXPECT_TRUE(labelText(&view, "lastSyncLabel").startsWith(localized("cloud_sync_last_sync") + ": "));
    EXPECT_EQ(labelText(&view, "syncMessageLabel"), format(localized("cloud_sync_uploaded_count"), 2));
}

TEST(CloudSyncView, ConfigureOpensTheSettingsWindowOnceAtATime)
{
    test::CloudViewFixture cloud;
    CloudSyncView view(cloud.env);
    view.show();
    // The second press finds the window already open. The count below then has to be one, so a
    // repeated press may not stack a second settings window.
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(button(&view, "configureButton"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return cloud.openWindow<CloudSyncConfigurationView>() != nullptr; }));
    }
    QWidget* window = ModalWindowController::shared().window();
    EXPECT_EQ(window->windowTitle(), localized("cloud_sync_title"));
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget* w) { return w->isVisible() && w->findChild<CloudSyncConfigurationView*>(); }),
              1);
}

TEST(ConfigurationSection, TheSwitchIsSavedAndTheSummaryFollowsTheSettings)
{
    test::CloudViewFixture cloud;
    ConfigurationSection card(cloud.manager());
    card.show();
    auto* details = card.findChild<QLabel*>("configurationDriveName");
    ASSERT_TRUE(details);
    EXPECT_FALSE(details->isVisibleTo(&card)) << "sync off: only the title and the switch";

    card.findChild<QCheckBox*>("cloudSyncSwitch")->click();
    // Read from the stored defaults and not from the manager, so this shows that the click was
    // saved and not just held in memory. The key is the one the manager writes under.
    const auto stored = CloudSyncConfiguration::fromJson(*UserDefaults::standard().data("CloudSyncConfiguration"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isEnabled);
    EXPECT_TRUE(details->isVisibleTo(&card));
    EXPECT_EQ(details->text(), "iCloud Drive");

    // Changes a copy and hands it back whole, so the fields left alone keep their values: sync
    // stays on and the sync on backup line below still reads enabled. The labels are read without
    // waiting, so the card must update during the call.
    CloudSyncConfiguration c = cloud.manager().configuration();
    c.provider = CloudProvider::custom;
    c.autoSync = false;
    cloud.manager().setConfiguration(c);
    EXPECT_EQ(details->text(), localized("cloud_provider_custom"));
    EXPECT_EQ(card.findChild<QLabel*>("autoSyncValue")->text(), localized("disabled"));
    EXPECT_EQ(card.findChild<QLabel*>("syncOnBackupValue")->text(), localized("enabled"));
}

TEST(CloudSyncConfigurationView, GroupsAndTheICloudFolderRow)
{
    test::CloudViewFixture cloud;
    // A reference to the fixture's fake chooser: the test sets the answer the next request will
    // get and reads back what was asked.
    test::FakeFolderChooser& chooser = cloud.services.chooser;
    CloudSyncConfigurationView form(cloud.env);
    form.resize(600, 500);
    form.show();

    EXPECT_FALSE(shown(&form, "syncSettingsGroup"));
    EXPECT_FALSE(shown(&form, "statusGroup"));
    // Hidden because no run is in progress, unlike the two groups above, which wait for sync to be
    // switched on.
    EXPECT_FALSE(shown(&form, "progressGroup"));
    form.findChild<QCheckBox*>("enableSwitch")->click();
    EXPECT_TRUE(cloud.manager().configuration().isEnabled);
    EXPECT_TRUE(shown(&form, "syncSettingsGroup"));
    EXPECT_TRUE(shown(&form, "statusGroup"));

    // iCloud Drive (the default): no sign-in button, the folder row instead.
    EXPECT_FALSE(shown(&form, "formSignInButton"));
    EXPECT_EQ(labelText(&form, "iCloudFolderLabel"), localized("icloud_drive_folder_none"));
    EXPECT_EQ(labelText(&form, "signInStatusLabel"), localized("icloud_drive_unavailable"));
    chooser.answer = std::nullopt; // cancelled: nothing changes
    button(&form, "chooseICloudFolderButton")->click();
    EXPECT_EQ(ICloudDriveFolder::path(), "");
    const QString folder = test::TestEnvironment::makeTempDir("chosen-icloud");
    chooser.answer = folder;
    button(&form, "chooseICloudFolderButton")->click();
    // Both requests count, the cancelled one included, so the second press did ask again. The
    // folder and status labels below must follow the new path in the form that is already open.
    ASSERT_EQ(chooser.requests.size(), 2);
    EXPECT_EQ(ICloudDriveFolder::path(), folder);
    EXPECT_EQ(labelText(&form, "iCloudFolderLabel"), folder);
    EXPECT_EQ(labelText(&form, "signInStatusLabel"), localized("cloud_sync_authenticated"));
    // Choosing a folder only records its path. Nothing may be created in it before a sync.
    EXPECT_TRUE(QDir(folder).isEmpty());
    ASSERT_EQ(chooser.requests.size(), 2);
    EXPECT_EQ(chooser.requests[1].prompt, localized("icloud_drive_choose_folder_prompt"));

    // A web drive: the sign-in button, no folder row.
    auto* picker = form.findChild<QComboBox*>("providerPicker");
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the signal is sent by hand. The index is set first so that the picker and the
    // signal agree. Row 2 is Dropbox here.
    picker->setCurrentIndex(2);
    emit picker->activated(2);
    EXPECT_EQ(cloud.manager().configuration().provider, CloudProvider::dropbox);
    EXPECT_TRUE(shown(&form, "formSignInButton"));
    EXPECT_FALSE(shown(&form, "iCloudFolderRow"));

    // Automatic sync off hides the interval and keeps the stored value.
    auto* interval = form.findChild<QComboBox*>("intervalPicker");
    // The picker stands at row 2 without having been touched. Switching automatic sync off may
    // hide it but must not write to the setting, so 3600 is still stored afterwards.
    EXPECT_EQ(interval->currentIndex(), 2);
    form.findChild<QCheckBox*>("autoSyncSwitch")->click();
    EXPECT_FALSE(interval->isVisibleTo(&form));
    EXPECT_EQ(cloud.manager().configuration().syncInterval, 3600);

    // A bad number leaves the stored value and shows it again.
    auto* retries = form.findChild<QLineEdit*>("maxRetriesField");
    // setText does not emit editingFinished, which normally comes with Return or when the field
    // loses focus, so the test emits it. "lots" is refused, the stored 3 stays and returns to the
    // field; the later 7 is accepted, so a refused entry does not block the next one.
    retries->setText("lots");
    emit retries->editingFinished();
    EXPECT_EQ(cloud.manager().configuration().maxRetries, 3);
    EXPECT_EQ(retries->text(), "3");
    retries->setText("7");
    emit retries->editingFinished();
    EXPECT_EQ(cloud.manager().configuration().maxRetries, 7);
}

TEST(CloudSyncConfigurationView, TestConnectionWaitsForTheRunningCheckAndShowsProgress)
{
    test::CloudViewFixture cloud;
    cloud.enable(CloudProvider::oneDrive);
    // The check is parked as a callback instead of answering, which leaves time to look at the
    // running state. Its answer is prepared here as a failure.
    cloud.script->holdAuth = true;
    cloud.script->authResult = AuthResult::failure("no");
    CloudSyncConfigurationView form(cloud.env);
    form.show();
    auto* test = button(&form, "testConnectionButton");
    QTest::mouseClick(test, Qt::LeftButton);
    EXPECT_EQ(labelText(&form, "testConnectionResult"), localized("cloud_sync_testing"));
    EXPECT_FALSE(test->isEnabled()) << "a second test while one runs would be refused";
    ASSERT_EQ(cloud.script->heldAuth.size(), 1);
    // Takes the parked callback off the list and runs it. The result is read without waiting, so
    // the label and the button must change within this call.
    cloud.script->heldAuth.takeFirst()();
    EXPECT_EQ(labelText(&form, "testConnectionResult"), localized("cloud_sync_connection_failed"));
    EXPECT_TRUE(test->isEnabled());

    // A run in progress shows the progress group, also with sync then off.
    cloud.addBackup("P", "P_1.zip");
    cloud.addBackup("P", "P_2.zip");
    // The run needs a sign-in, since without one the press would be refused before an upload
    // started.
    cloud.manager().storeCredentials(CloudProvider::oneDrive, "a", "r", std::nullopt);
    cloud.script->hold = true;
    QTest::mouseClick(button(&form, "formSyncNowButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cloud.script->held.size() == 1; }));
    EXPECT_TRUE(shown(&form, "progressGroup"));
    EXPECT_FALSE(button(&form, "formSyncNowButton")->isEnabled());
    auto* progress = form.findChild<CloudSyncProgressBlock*>();
    EXPECT_EQ(progress->percentText(), "0%");
    // The backup added last is uploaded first, so the run begins with P_2 and not P_1.
    EXPECT_EQ(progress->fileText(), localized("cloud_sync_current_file") + ": P_2.zip");
    cloud.script->releaseNext(); // half of the first of two, then done
    // Half of one file out of two is 0.5 / 2 = 0.25. It is read before any events are processed,
    // because the end of the first file would move the figure on.
    EXPECT_EQ(progress->percentText(), "25%");
    // Cleared before the wait lets events run, so the second upload is not held and the run can
    // finish.
    cloud.script->hold = false;
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }));
    EXPECT_FALSE(shown(&form, "progressGroup"));
}

TEST(CloudSyncConfigurationView, SwitchesTurnedThroughTheAccessibilityInterfaceAreStored)
{
    // A screen reader turns a check box with its toggle action, which changes
    // the box without a click: the settings must follow all the same.
    test::CloudViewFixture cloud;
    CloudSyncConfigurationView form(cloud.env);
    form.show();
    ConfigurationSection card(cloud.manager());
    card.show();
    // The member pointer ties each check box to the one setting it must change, so a switch wired
    // to the wrong field fails in its own row.
    const struct {
        QWidget* root;
        const char* name;
        bool CloudSyncConfiguration::*field;
    } cases[] = {
        {&form, "enableSwitch", &CloudSyncConfiguration::isEnabled},
        {&form, "autoSyncSwitch", &CloudSyncConfiguration::autoSync},
        {&form, "syncOnBackupSwitch", &CloudSyncConfiguration::syncOnBackup},
        {&form, "preserveStructureSwitch", &CloudSyncConfiguration::preserveFolderStructure},
        {&form, "syncDeletedSwitch", &CloudSyncConfiguration::syncDeletedFiles},
        {&card, "cloudSyncSwitch", &CloudSyncConfiguration::isEnabled},
    };
    // The order carries state from row to row. The first row turns sync on through the form, so by
    // the last row isEnabled is true and the card's box must have followed to checked. Toggling it
    // then gives unchecked and false; a box that had not followed would end up checked and fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* box = c.root->findChild<QCheckBox*>(c.name);
        ASSERT_TRUE(box);
        const bool before = cloud.manager().configuration().*c.field;
        // Qt keeps and owns this interface, so the test must not delete it. A widget without
        // actions has no action interface, hence the check before it is used.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        ASSERT_TRUE(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(box->isChecked(), !before);
        EXPECT_EQ(cloud.manager().configuration().*c.field, !before);
        // Read back from the stored defaults in every row, so a change that reached the manager
        // but was not saved would fail.
        const auto stored = CloudSyncConfiguration::fromJson(*UserDefaults::standard().data("CloudSyncConfiguration"));
        ASSERT_TRUE(stored);
        EXPECT_EQ((*stored).*c.field, !before);
    }
}
