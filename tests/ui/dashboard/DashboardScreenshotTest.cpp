// label: dashboard_view
#include "app/ModalWindowController.h"
#include "ui/common/ScrollPage.h"
#include "ui/dashboard/ActiveProjectsView.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/dashboard/RecentActivitiesView.h"
#include "ui/dashboard/RecentActivityRowView.h"
#include "ui/dashboard/SessionRiskBanner.h"
#include "ui/dashboard/TodaysSessionView.h"

#include "DashboardFixture.h"
#include "support/ScreenshotCheck.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <utime.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Friday 7 March 2025, 11:40 UTC: within the default work hours.
const QDateTime kNow(QDate(2025, 3, 7), QTime(11, 40), QTimeZone::utc());

// A UTC time relative to the day of kNow; at(17, 0, -1) is 6 March, 17:00.
QDateTime at(int hour, int minute, int dayOffset = 0)
{
    return QDateTime(QDate(2025, 3, 7).addDays(dayOffset), QTime(hour, minute), QTimeZone::utc());
}

// Sets access and modification time alike, in whole seconds. A failure ends only this helper, not
// the test that called it.
void setTimes(const QString& path, const QDateTime& time)
{
    struct utimbuf times {};
    times.actime = time.toSecsSinceEpoch();
    times.modtime = time.toSecsSinceEpoch();
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
}

class DashboardScreenshots : public DashboardFixture {
protected:
    void SetUp() override
    {
        DashboardFixture::SetUp();
        // From here on Clock::now() gives 11:40, so relative times in the pictures are the same on
        // every run.
        clock = std::make_unique<ScopedTestClock>(kNow);
    }
    void TearDown() override
    {
        // The managers go first, while the test clock still holds; only then does real time
        // return.
        DashboardFixture::TearDown();
        clock.reset();
    }

    // A stored project whose folder (and its one file) last changed at `changed`.
    ProjectPtr project(const QString& name, const std::optional<QString>& version, const QDateTime& created,
                       const QDateTime& changed, const std::optional<QDateTime>& lastBackup, bool active = true)
    {
        const QString folder = folderWith(name);
        // Creating main.c has just given both the file and its folder the present time, so both
        // need setting back to keep real time out of the picture.
        setTimes(folder + "/main.c", changed);
        setTimes(folder, changed);
        ProjectPtr p = stored(name, folder, false, active);
        p->version = version;
        p->createdDate = created;
        p->lastBackupDate = lastBackup;
        // stored() has already saved once, with Clock::now() as the creation date; this second
        // save keeps the version and dates set since.
        store->viewContext().save();
        return p;
    }

    // The dashboard's sections without the scroll area, at their full height.
    static QWidget* wholePage(const ViewEnvironment& env)
    {
        // The dashboard is destroyed on return, so its body is first taken out of the scroll page
        // and left without a parent. Otherwise it would be deleted along with the dashboard. The
        // caller owns the returned widget.
        std::unique_ptr<DashboardView> dashboard(new DashboardView(env));
        QWidget* body = dashboard->page()->takeWidget();
        body->setParent(nullptr);
        return body;
    }

    std::unique_ptr<ScopedTestClock> clock;
};

// An empty file name stands for a failed backup: record("Comet", "", at(11, 10), 0) gets no backup
// path, success false and an error message.
BackupRecord record(const QString& project, const QString& file, const QDateTime& time, qint64 size,
                    std::optional<BackupConfiguration> config = std::nullopt)
{
    BackupRecord r;
    r.id = QUuid::createUuid();
    r.projectName = project;
    r.sourcePath = "/home/me/code/" + project;
    r.backupPath = file.isEmpty() ? QString() : "/home/me/Documents/WispBackup/" + file;
    r.timestamp = time;
    r.fileSize = size;
    r.success = !file.isEmpty();
    if (!r.success)
        r.errorMessage = "No space left on device";
    r.config = std::move(config);
    return r;
}

} // namespace

TEST_F(DashboardScreenshots, Empty)
{
    startManagers();
    grabInLooks("dashboard-empty", [this] { return wholePage(environment()); });
}

// Fills each section with fixed data, then takes three sets of pictures: the whole page during a
// batch, the dashboard in its viewport, and a row's menu. The order matters, as the later two
// expect the batch to be over and its records gone.
TEST_F(DashboardScreenshots, Full)
{
    BackupConfiguration encrypted;
    encrypted.usePassword = true;
    BackupConfiguration nightly;
    nightly.defaultDescription = "nightly";
    RestoreRecord restored;
    restored.id = QUuid::createUuid();
    restored.projectName = "Beacon";
    restored.sourcePath = "/home/me/code/Beacon";
    restored.restoredFromPath = "/home/me/Documents/WispBackup/Beacon v1.0_2025-03-06_1800_stable.zip";
    restored.timestamp = at(10, 45);
    restored.success = true;
    restored.description = "stable";
    // Newest first, as the history keeps them. With the restore at 10:45 merged in, the five
    // newest are Atlas 11:30, Comet 11:10, Beacon 11:00, the Beacon restore and Comet 9:00, so
    // Drift from the day before falls off the end.
    startManagers({record("Atlas", "Atlas v2.1_2025-03-07_1130_Before refactor.zip", at(11, 30), 4'200'000, encrypted),
                   record("Comet", "", at(11, 10), 0),
                   record("Beacon", "Beacon v1.0_2025-03-07_1100.zip", at(11, 0), 812'000, nightly),
                   record("Comet", "Comet_2025-03-07_0900_release.zip", at(9, 0), 1'530'000),
                   record("Drift", "Drift_2025-03-06_1700.zip", at(17, 0, -1), 96'000)},
                  {restored});

    // The dates give each project its own state: Drift is inactive, Comet and Beacon were backed
    // up after their last change (8:15 then 9:00, 10:30 then 11:00), and Atlas changed 20 minutes
    // before kNow without ever being backed up.
    const ProjectPtr drift = project("Drift", std::nullopt, at(8, 0, -30), at(17, 0, -2), at(17, 0, -1), false);
    const ProjectPtr comet = project("Comet", std::nullopt, at(8, 0, -20), at(8, 15), at(9, 0));
    const ProjectPtr beacon = project("Beacon", "1.0", at(8, 0, -10), at(10, 30), at(11, 0));
    const ProjectPtr atlas = project("Atlas", "2.1", at(8, 0, -5), at(11, 20), std::nullopt); // at risk
    BackupConfiguration hotKey;
    // This configuration is built afresh, so the "do not ask" choice made through stored() has to
    // be repeated.
    hotKey.alwaysAskForDescription = false;
    hotKey.hotKeyEnabled = true;
    hotKey.hotKeyModifiers = kHotKeyCommand | kHotKeyShift;
    hotKey.hotKeyKeyCode = 11; // "B"
    setBackupConfiguration(*atlas, hotKey);
    store->viewContext().save();
    // wait() counts only signals that arrive while it is waiting, so this relies on the load
    // publishing from the event loop and not inside loadProjects().
    QSignalSpy published(data.get(), &DataManager::projectsChanged);
    data->loadProjects();
    ASSERT_TRUE(published.wait(budgetMs(5000)));
    // The same times as were set on the folders above; Drift, the inactive one, has no entry.
    data->updateProjectActivityCache({{*atlas->path, at(11, 20)}, {*beacon->path, at(10, 30)}, {*comet->path, at(8, 15)}},
                                     kNow);
    // The last argument is 8100 seconds, 2 h 15 min.
    data->recordTodayActivity(3, 0, 2 * 3600 + 15 * 60);
    data->recordSessionActivity(at(9, 5), DataManager::SessionTimeSource::detected);

    // A batch under way: a large file keeps it busy while each look is taken.
    const QString busyFolder = TestEnvironment::makeTempDir("busy") + "/Harbor";
    ASSERT_TRUE(QDir().mkpath(busyFolder));
    // 48 MiB of random bytes, which hardly compress, keep the batch running for long enough. The
    // fixed seed gives the same file every run, and the fill counts in 4-byte words, hence the
    // division.
    QByteArray noise(48 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    ASSERT_TRUE(writeFile(busyFolder + "/assets.bin", noise));
    // Built by hand and not through stored(), so Harbor is in the batch without becoming a project
    // of the store.
    auto harbor = std::make_shared<Project>();
    harbor->id = QUuid::createUuid();
    harbor->name = "Harbor";
    harbor->path = busyFolder;
    harbor->isActive = true;
    BackupManager& backups = BackupManager::shared();

    auto settle = [&] {
        // The previous look's batch ends and leaves no trace in the history.
        ASSERT_TRUE(waitUntil([&] { return !backups.isBackingUp(); }, 60000));
        // Loops over a copy because deleteBackup() changes the history. A Harbor record left
        // behind would be the newest and push another row out of the recent list.
        for (const BackupRecord& r : QList<BackupRecord>(backups.backupHistory()))
            if (r.projectName == "Harbor")
                backups.deleteBackup(r);
    };
    grabInLooks("dashboard-full", [&]() -> QWidget* {
        settle();
        // The batch starts before the page is built and must still be running when the picture is
        // taken; settle() ended the one before.
        backups.backupProjects({harbor}, std::nullopt);
        QWidget* page = wholePage(environment());
        auto* banner = page->findChild<SessionRiskBanner*>();
        // isHidden() and not isVisible(): the page has not been shown yet, so isVisible() would
        // stay false even for a banner that is ready.
        EXPECT_TRUE(waitUntil([&] { return !banner->isHidden(); }));
        return page;
    });
    // The last look's batch is still to be ended before the pictures without one.
    settle();

    grabInLooks("dashboard-viewport", [&]() -> QWidget* {
        auto* dashboard = new DashboardView(environment());
        auto* banner = dashboard->findChild<SessionRiskBanner*>();
        EXPECT_TRUE(waitUntil([&] { return !banner->isHidden(); }));
        return dashboard;
    }, {730, 751, 620});

    grabInLooks("dashboard-row-menu", [&]() -> QWidget* {
        RecentActivitiesModel model;
        // With Harbor's records gone, the first activity is the Atlas backup of 11:30.
        model.setBackupHistory(backups.backupHistory());
        auto* row = new RecentActivityRowView(model.shownActivities().first(), Clock::now(), revealer);
        QMenu* menu = row->makeMenu(nullptr);
        // The menu owns the row, so both are freed together. The row is hidden explicitly because
        // a child that is not would appear on top of the menu when that is shown.
        row->setParent(menu);
        row->hide();
        return menu;
    }, {260, 280, 0});
}

TEST_F(DashboardScreenshots, NoSectionIsSqueezedInThePopoverViewport)
{
    // The scroll page gives its body the viewport's height when the content
    // is shorter: no label may then get less height than its text needs.
    startManagers();
    DashboardView dashboard(environment());
    dashboard.resize(730, 620);
    // Heights mean nothing until the window is shown and the pending events have run the layout.
    dashboard.show();
    processPendingEvents(); // the layout
    for (QLabel* label : dashboard.findChildren<QLabel*>()) {
        // Hidden or empty labels have no text to cut off, so their height does not count.
        if (label->isVisible() && !label->text().isEmpty()) {
            EXPECT_GE(label->height(), label->minimumSizeHint().height()) << label->text().toStdString();
        }
    }
}

TEST_F(DashboardScreenshots, AddWindow)
{
    startManagers();
    ActiveProjectsView projects(environment());
    projects.addProject();
    ModalWindowController& windows = ModalWindowController::shared();
    // The window may appear only after some events. The null check comes first, and the ASSERT
    // protects the uses of window() below.
    ASSERT_TRUE(waitUntil([&] { return windows.window() != nullptr && windows.window()->isVisible(); }));
    processPendingEvents(); // the layout
    expectNoRawKeysOrClipping(windows.window(), "dashboard-add-window");
    EXPECT_TRUE(windows.window()->grab().save(screenshotDir() + "/dashboard-add-window-en-light.png"));
    // The controller is shared by the whole process, so its window is dropped here, while the view
    // and the managers still exist.
    ModalWindowController::resetForTesting();
}
