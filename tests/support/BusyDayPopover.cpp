/*
 * Fills a popover with one full working day, with projects named in several scripts, backups,
 * restores and sync results, so that each tab can be pictured with real rows. SetUp fixes the
 * clock first, because the data is dated back from that moment, then fills the day and gathers the
 * environment. A test makes a view for a tab, shows it, waits for its rows, and then scrolls or
 * measures it. Language, font and theme are shared by the whole process, so TearDown puts them
 * back.
 */
#include "support/BusyDayPopover.h"

#include "app/ThemeManager.h"
#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/ScrollPage.h"
#include "ui/dashboard/SessionRiskBanner.h"
#include "ui/dashboard/TodaysSessionView.h"
#include "util/BackgroundWorker.h"

#include "support/LongNames.h"
#include "support/RestoreTestSupport.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>

#include <utime.h>

namespace wisp::test {

namespace {

// Friday 7 March 2025, 11:40 UTC: within the default work hours.
const QDateTime kNow(QDate(2025, 3, 7), QTime(11, 40), QTimeZone::utc());

// 160 minutes ago is 09:00 UTC on the same day.
QDateTime minutesAgo(int minutes) { return kNow.addSecs(-60 * minutes); }

// Whole seconds only. A failed assertion leaves this helper, not the test that called it.
void setTimes(const QString& path, const QDateTime& time)
{
    struct utimbuf times {};
    times.actime = time.toSecsSinceEpoch();
    times.modtime = time.toSecsSinceEpoch();
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
}

// The projects: long names in four scripts and a short one.
struct NamedProject {
    QString name;
    std::optional<QString> version;
    // Counted back from kNow and given to the folder and its file: 20 means 11:20.
    int changedMinutesAgo;
    std::optional<int> backedUpMinutesAgo; // none: never (at risk)
};

const QList<NamedProject>& namedProjects()
{
    // Order matters: the first project gets the hot key, and the first three become today's
    // activity. The first changed after its last backup (20 against 160 minutes), the third before
    // it (70 against 30). Atlas, at 2000 and 1500 minutes, falls on the day before.
    static const QList<NamedProject> all = {
        {kLongName, QStringLiteral("2.1.0"), 20, 160},
        {kArabicName, std::nullopt, 45, std::nullopt},
        {kChineseName, QStringLiteral("1.0"), 70, 30},
        {kHebrewName, std::nullopt, 300, 240},
        {QStringLiteral("Atlas"), QStringLiteral("0.9"), 2000, 1500},
    };
    return all;
}

// Paths use the first 40 characters of the name, while the record keeps it whole. For 25 minutes
// the file name carries "2025-03-07_1115".
BackupRecord backupOf(const QString& name, int minutes, bool success, const QString& description)
{
    const QDateTime when = minutesAgo(minutes);
    BackupRecord record = successRecord(
        name, "/home/me/code/" + name.left(40),
        "/home/me/Documents/WispBackup/" + name.left(40) + " v2.1_" + when.toString("yyyy-MM-dd_HHmm") + "_" +
            description + ".zip",
        when);
    record.fileSize = 4'200'000;
    // Starts from a successful record and turns it around: a failed backup left no archive, so its
    // path goes and an error text comes in.
    if (!success) {
        record.success = false;
        record.backupPath.clear();
        record.errorMessage = QStringLiteral("No space left on device");
    }
    return record;
}

// What must show before a tab's pictures are taken: its rows have come.
const char* awaitedChild(AppState::Tab tab)
{
    // Without a default branch, a compiler that checks enum switches can point out a new tab that
    // has no entry here.
    switch (tab) {
    case AppState::Tab::Dashboard: return "recentActivityRow";
    case AppState::Tab::Projects: return "projectRow";
    case AppState::Tab::BackupTimeline: return "timelineRow";
    case AppState::Tab::Rollback: return "snapshotRow";
    case AppState::Tab::Activity: return "activityRow";
    case AppState::Tab::CloudSync: return "syncHistoryRow";
    case AppState::Tab::Settings: return "projectShortcutRow";
    case AppState::Tab::Schedule: return "scheduleStatusCard";
    }
    return "";
}

void scrollAll(QWidget* view, bool toEnd)
{
    // Takes in nested areas as well, and passes over those on hidden pages. The end is the maximum
    // at this moment, so the rows must have arrived before.
    for (QAbstractScrollArea* area : view->findChildren<QAbstractScrollArea*>()) {
        if (area->isVisible()) {
            QScrollBar* bar = area->verticalScrollBar();
            bar->setValue(toEnd ? bar->maximum() : bar->minimum());
        }
    }
    settleViews();
}

} // namespace

void BusyDayPopover::SetUp()
{
    DashboardFixture::SetUp();
    registerDefaultTabViews(registry);
    // Set before the day is filled, so that managers started there already see kNow as the
    // present.
    clock = std::make_unique<ScopedTestClock>(kNow);
    fillTheDay();
    // Taken after fillTheDay, which starts the managers and restarts the cloud history; the
    // pointers below refer to what stands after that.
    env = environment();
    env.appState = &state;
    env.cloudSyncManager = &cloud.manager();
    env.launchAtLogin = &launchAtLogin;
    env.languageManager = &LanguageManager::shared();
    env.permissionManager = permissions.get();
    env.viewContext = &store->viewContext();
}

void BusyDayPopover::TearDown()
{
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
    Fonts::applyApplicationFont(QStringLiteral("en"));
    ThemeManager::resetForTesting();
    DashboardFixture::TearDown();
    // Goes last, so the base fixture's teardown still runs under the fixed time.
    clock.reset();
}

// The histories, the projects with their folders' times and last backups,
// today's activity and the sync history with the drive signed in.
void BusyDayPopover::fillTheDay()
{
    QList<BackupRecord> backups;
    QList<RestoreRecord> restores;
    QList<CloudSyncRecord> syncs;
    // Takes the values 25, 65, 105, 145 and 185, one per project. The first project's good backup
    // is thus at 11:15 and its failed one, 7 minutes older, at 11:08.
    int minutes = 25;
    for (const NamedProject& p : namedProjects()) {
        const BackupRecord backup = backupOf(p.name, minutes, true, kLongDescription.left(60));
        backups << backup << backupOf(p.name, minutes + 7, false, QString());
        RestoreRecord restore;
        restore.id = QUuid::createUuid();
        restore.projectName = p.name;
        restore.sourcePath = backup.sourcePath;
        restore.restoredFromPath = backup.backupPath;
        restore.timestamp = minutesAgo(minutes + 3);
        restore.success = minutes % 2 == 1;
        restore.description = kLongDescription;
        restores << restore;
        syncs << CloudViewFixture::record(p.name, backup.backupPath, CloudProvider::dropbox, minutes % 2 == 1,
                                          minutes + 1, "/WispBackup/" + p.name + ".zip",
                                          minutes % 2 == 1 ? std::nullopt
                                                           : std::optional(QStringLiteral("The drive is full")));
        minutes += 40;
    }
    // The history is handed over newest first; sorting keeps that true if the steps above change.
    std::sort(backups.begin(), backups.end(),
              [](const BackupRecord& a, const BackupRecord& b) { return a.timestamp > b.timestamp; });
    startManagers(backups, restores);

    QList<QPair<QString, QDateTime>> activity;
    for (const NamedProject& p : namedProjects()) {
        // The number of projects handled so far gives each one a folder name of its own: "0", "1"
        // and so on.
        const QString folder = folderWith(QString::number(activity.size()));
        // The file and its folder were made just now by the real clock, far after kNow. Both are
        // dated back, or the one left out would count as the latest change.
        setTimes(folder + "/main.c", minutesAgo(p.changedMinutesAgo));
        setTimes(folder, minutesAgo(p.changedMinutesAgo));
        ProjectPtr project = stored(p.name, folder, false);
        project->version = p.version;
        project->createdDate = minutesAgo(60 * 24 * 30);
        if (p.backedUpMinutesAgo)
            project->lastBackupDate = minutesAgo(*p.backedUpMinutesAgo);
        // The list is still empty only in the first round, so just one project has a shortcut to
        // show.
        if (activity.isEmpty()) {
            BackupConfiguration hotKey;
            hotKey.hotKeyEnabled = true;
            hotKey.hotKeyModifiers = kHotKeyCommand | kHotKeyShift;
            hotKey.hotKeyKeyCode = 11; // "B"
            setBackupConfiguration(*project, hotKey);
        }
        activity.append({folder, minutesAgo(p.changedMinutesAgo)});
    }
    store->viewContext().save();
    // The spy's wait counts only a signal that arrives while it is waiting, so the load has to
    // report back through the event loop. The save comes first, so that the load finds the
    // projects.
    QSignalSpy published(data.get(), &DataManager::projectsChanged);
    data->loadProjects();
    ASSERT_TRUE(published.wait(budgetMs(5000)));
    // The first three were changed 20, 45 and 70 minutes ago. The dashboard check in awaitRows
    // expects three cards from them.
    data->updateProjectActivityCache(activity.mid(0, 3), kNow);
    data->recordTodayActivity(3, 2, 2 * 3600 + 15 * 60);
    data->recordSessionActivity(minutesAgo(155), DataManager::SessionTimeSource::detected);

    cloud.restartWithHistory(syncs);
    cloud.enable(CloudProvider::dropbox, /*signedIn=*/true);
}

// The tab is selected before the view is built, so the view starts on it. The caller owns the view
// and must destroy it before the fixture, whose menu it points to. The "5" in the text matches the
// five projects.
std::unique_ptr<MainPopoverView> BusyDayPopover::makeView(AppState::Tab tab)
{
    state.setSelectedTab(tab);
    return std::make_unique<MainPopoverView>(env, &menu, registry,
                                             [] { return QStringLiteral("5 ") + localized("tab_projects"); });
}

// Call this right after showing the view, because the time is measured from here. A missing row is
// recorded as a failure and does not stop the test.
void BusyDayPopover::awaitRows(MainPopoverView* view, AppState::Tab tab)
{
    QElapsedTimer sinceShown;
    sinceShown.start();
    settleViews();
    EXPECT_TRUE(waitUntil([&] {
        // Settled at each try: one round of results can start further work. The row is also looked
        // up afresh, as it may have been replaced meanwhile.
        settleViews();
        QWidget* shown = view->findChild<QWidget*>(QString::fromLatin1(awaitedChild(tab)));
        return shown && shown->isVisible();
    })) << AppState::rawValue(tab).toStdString() << ": no " << awaitedChild(tab);
    if (tab == AppState::Tab::Dashboard) {
        auto* session = view->findChild<TodaysSessionView*>();
        // isHidden asks about the banner's own flag, so it does not depend on whether its parents
        // are on screen.
        EXPECT_TRUE(waitUntil([&] { return !session->riskBanner()->isHidden(); })) << "the risk banner";
        EXPECT_EQ(session->miniCards().size(), 3);
    }
    // A page glides back to its top 0.1 s after it shows; that is over, so
    // what scrolls it next stays.
    EXPECT_TRUE(waitUntil([&] {
        // 150 ms lies past the 100 ms delay. Without it, a glide that has not begun would be taken
        // for one that is over.
        if (sinceShown.elapsed() < 150)
            return false;
        for (const ScrollPage* page : view->findChildren<ScrollPage*>()) {
            // Only the page's own animations count; those of widgets inside it may go on running.
            for (const QPropertyAnimation* glide : page->findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly))
                if (glide->state() == QAbstractAnimation::Running)
                    return false;
        }
        return true;
    })) << AppState::rawValue(tab).toStdString() << ": a page still glides";
}

// The order matters: the thread pool and the worker finish first, and then the events they posted
// to this thread are delivered. Work started by those events is not waited for, so callers that
// need it call this again.
void settleViews()
{
    QThreadPool::globalInstance()->waitForDone(budgetMs(5000));
    BackgroundWorker::shared().waitForIdle();
    processPendingEvents();
}

void scrollToEnd(QWidget* view) { scrollAll(view, true); }

void scrollToTop(QWidget* view) { scrollAll(view, false); }

void expectNothingScrollsSideways(QWidget* view, const QString& where)
{
    for (QAbstractScrollArea* area : view->findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisible())
            continue;
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
            << where.toStdString() << ": " << area->objectName().toStdString() << " scrolls sideways";
        // A missing scroll bar is not enough, since an area can have its bar switched off and cut
        // its content. Content 420 px wide in a viewport of 400 fails here. Areas that do not
        // resize their content are left to the check above.
        if (auto* scroll = qobject_cast<QScrollArea*>(area); scroll && scroll->widget() && scroll->widgetResizable()) {
            EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width())
                << where.toStdString() << ": " << area->objectName().toStdString() << " holds content "
                << scroll->widget()->width() << " px wide in a viewport of " << scroll->viewport()->width();
        }
    }
}

} // namespace wisp::test
