// wisp-bench-views: the popover's tabs and windows at scale, timed.
//
//   wisp-bench-views fill --home DIR [--projects N] [--records M] [--restores M] [--syncs S]
//   wisp-bench-views open --home DIR [--settle-ms MS]
//
// `fill` writes N projects, M backup and M restore records and S sync records
// into a private home through the app's own store and history writers
// (ViewsFixture). `open` starts the application in that home on the
// offscreen platform, as the program does (the shell's own start-up, the
// shared managers, the default tab views; no tray, so the popover is a
// window), then takes one step after another: every tab, the windows of one
// row (project editor, archive preview, delete and restore confirmations,
// sync record), and the redraws after a backup, a deletion and a search.
// For each step it prints
//   BENCH-STEP {"step": ..., "open_ms": ..., "stall_ms": ..., "gui_cpu_ms": ..., "ok": ...}
// where open_ms runs from the action to the first paint of what it opens,
// stall_ms is the longest gap of the GUI event loop from the action until
// the step has settled, and gui_cpu_ms the CPU time the GUI thread spent in
// that while (a stall well above it was spent waiting, or on a busy machine). The last line is
//   BENCH-RESULT {json}
// with the steps and the process's peak resident memory.
#include "BenchProcess.h"
#include "BenchProbes.h"
#include "ViewsFixture.h"

#include "app/AppState.h"
#include "app/Application.h"
#include "app/ModalWindowController.h"
#include "app/PopoverWindow.h"
#include "app/ShellServices.h"
#include "app/TabViewRegistry.h"
#include "backup/BackupManager.h"
#include "cloud/CloudSyncManager.h"
#include "platform/NotificationCenter.h"
#include "restore/RollbackManager.h"
#include "store/DataManager.h"
#include "store/PersistenceController.h"
#include "ui/cloud/CloudWindows.h"
#include "ui/common/ComboBoxAssistivePicks.h"
#include "ui/common/ScrollAreaAccessible.h"
#include "ui/projects/ProjectsView.h"
#include "ui/timeline/BackupTimelineView.h"
#include "ui/timeline/RestoreConfirmationView.h"
#include "util/BackgroundFileWriter.h"
#include "util/BackgroundWorker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

using namespace wisp;
using namespace wisp::bench;

namespace {

const char* const kUsage =
    "usage: wisp-bench-views fill --home DIR [--projects N] [--records M] [--restores M] [--syncs S]\n"
    "       wisp-bench-views open --home DIR [--settle-ms MS]\n";

// A step that has not painted by then failed.
constexpr int kStepTimeoutMs = 120 * 1000;
// The loop idles this long before each step.
constexpr int kIdleBeforeMs = 50;

// CPU time of the calling thread, in ms: what the GUI thread itself spent,
// apart from waiting and from other programs on the machine.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Notes when a widget of a given window paints.
class PaintWatch : public QObject {
public:
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    // From now on, count paints of `window` (null: none).
    void watch(QWidget* window)
    {
        m_window = window;
        m_painted = false;
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_window && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window)
            m_painted = true;
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_painted = false;
};

// One step: `act` starts it and returns the window whose paint ends its
// opening (null: the step is not possible in this build; the step is
// skipped); `done` (optional) says when the work it started has come back.
struct Step {
    QString name;
    std::function<QWidget*()> act;
    std::function<bool()> done;
};

class ViewsRun {
public:
    explicit ViewsRun(int settleMs) : m_settleMs(settleMs) {}

    QJsonObject run(const Step& step);

private:
    int m_settleMs;
    PaintWatch m_paints;
};

QJsonObject ViewsRun::run(const Step& step)
{
    GuiStallMonitor monitor(5);
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer poll;
    QTimer timeout;
    std::optional<double> openMs;
    bool skipped = false;
    bool settling = false;

    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (settling || !m_paints.painted() || (step.done && !step.done()))
            return;
        openMs = clock.nsecsElapsed() / 1e6;
        settling = true;
        poll.stop();
        // Whatever the step set off (a list fetched a turn later, a worker's
        // answer) comes back within the settle time, under the monitor.
        QTimer::singleShot(m_settleMs, &loop, &QEventLoop::quit);
    });
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);

    double cpuStartMs = 0;
    QTimer::singleShot(kIdleBeforeMs, [&] {
        monitor.start();
        clock.start();
        cpuStartMs = threadCpuMs();
        QWidget* window = step.act();
        if (!window) {
            skipped = true;
            loop.quit();
            return;
        }
        m_paints.watch(window);
        // A step whose window appears later watches it from then on.
        QObject::connect(&ModalWindowController::shared(), &ModalWindowController::windowOpened, &poll,
                         [this](QWidget* opened) { m_paints.watch(opened); });
        poll.start();
        timeout.start(kStepTimeoutMs);
    });
    loop.exec();
    monitor.stop();
    const double cpuMs = threadCpuMs() - cpuStartMs;
    m_paints.watch(nullptr);

    QJsonObject result;
    result[QStringLiteral("step")] = step.name;
    result[QStringLiteral("ok")] = !skipped && openMs.has_value();
    result[QStringLiteral("skipped")] = skipped;
    if (!skipped) {
        result[QStringLiteral("open_ms")] = openMs ? *openMs : -1.0;
        result[QStringLiteral("stall_ms")] = monitor.longestGapMs();
        result[QStringLiteral("gui_cpu_ms")] = cpuMs;
    }
    result[QStringLiteral("rss_kb")] = ProcessMemory::read().currentKb;
    // On the monotonic clock, to line a profile up with the steps.
    result[QStringLiteral("t_start_s")] = clock.isValid() ? clock.msecsSinceReference() / 1e3 : 0.0;
    QElapsedTimer end;
    end.start();
    result[QStringLiteral("t_end_s")] = end.msecsSinceReference() / 1e3;
    printTagged(QStringLiteral("BENCH-STEP"), result);
    return result;
}

// Closes the secondary window and lets the loop run a little: between steps,
// not measured.
void closeWindowsAndIdle()
{
    ModalWindowController::shared().closeAll();
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename View>
View* shownView(WispBackupApp& app)
{
    return app.popoverWindow() ? app.popoverWindow()->findChild<View*>() : nullptr;
}

// The timeline's "select all" (again: none); false when there is none.
bool clickSelectAll(QWidget* timeline)
{
    auto* button = timeline->findChild<QAbstractButton*>(QStringLiteral("selectAllButton"));
    if (button)
        button->click();
    return button != nullptr;
}

QList<Step> steps(WispBackupApp& app)
{
    auto tab = [&app](AppState::Tab which) {
        const QString name = AppState::rawValue(which).replace(QStringLiteral("tab_"), QStringLiteral("tab "));
        return Step{name, [&app, which]() -> QWidget* {
                        app.appState().setSelectedTab(which);
                        return app.popoverWindow();
                    }};
    };
    // A window of the popover's content: it opens through ModalWindowController.
    auto opensWindow = [] { return ModalWindowController::shared().window() != nullptr; };
    BackupManager& backups = BackupManager::shared();
    auto backupFinished = std::make_shared<bool>(false);

    QList<Step> list;
    list.append(tab(AppState::Tab::Projects));
    list.append({QStringLiteral("window project editor"),
                 [&app]() -> QWidget* {
                     auto* view = shownView<ProjectsView>(app);
                     const QList<ProjectPtr>& projects = DataManager::shared().projects();
                     if (!view || projects.isEmpty())
                         return nullptr;
                     view->editProject(projects.first());
                     return ModalWindowController::shared().window();
                 },
                 opensWindow});
    list.append(tab(AppState::Tab::BackupTimeline));
    list.append({QStringLiteral("window archive preview"),
                  [&app, &backups]() -> QWidget* {
                      auto* view = shownView<BackupTimelineView>(app);
                      const auto& history = backups.backupHistory();
                      const auto first = std::find_if(history.begin(), history.end(),
                                                      [](const BackupRecord& r) { return r.success; });
                      if (!view || first == history.end())
                          return nullptr;
                      view->previewBackupRecord(*first);
                      return app.popoverWindow(); // the window appears when the listing is back
                  },
                  opensWindow});
    list.append({QStringLiteral("window delete confirmation"),
                  [&app]() -> QWidget* {
                      auto* view = shownView<BackupTimelineView>(app);
                      if (!view || !clickSelectAll(view))
                          return nullptr;
                      view->showDeleteConfirmation();
                      return ModalWindowController::shared().window();
                  },
                  opensWindow});
    list.append({QStringLiteral("timeline select none"),
                  [&app]() -> QWidget* {
                      auto* view = shownView<BackupTimelineView>(app);
                      return view && clickSelectAll(view) ? app.popoverWindow() : nullptr;
                  }});
    list.append({QStringLiteral("timeline after a backup"),
                  [&app, &backups, backupFinished]() -> QWidget* {
                      const QList<ProjectPtr>& projects = DataManager::shared().projects();
                      if (projects.isEmpty())
                          return nullptr;
                      backups.performBackup(projects.last(), std::nullopt, QStringLiteral("bench"),
                                            [backupFinished](bool) { *backupFinished = true; });
                      return app.popoverWindow();
                  },
                  [backupFinished] { return *backupFinished; }});
    list.append({QStringLiteral("timeline after a deletion"),
                  [&app, &backups]() -> QWidget* {
                      if (backups.backupHistory().isEmpty())
                          return nullptr;
                      backups.deleteBackup(backups.backupHistory().last());
                      return app.popoverWindow();
                  }});
    list.append(tab(AppState::Tab::Rollback));
    list.append({QStringLiteral("window restore confirmation"),
                  []() -> QWidget* {
                      RollbackManager& rollback = RollbackManager::shared();
                      const auto& catalogue = rollback.projectSnapshots();
                      if (catalogue.isEmpty() || catalogue.first().isEmpty())
                          return nullptr;
                      RestoreConfirmationView::present(rollback, catalogue.first().first(), false);
                      return ModalWindowController::shared().window();
                  },
                  opensWindow});
    list.append(tab(AppState::Tab::Activity));
    list.append({QStringLiteral("activity search"),
                  [&app]() -> QWidget* {
                      auto* field = app.popoverWindow()->findChild<QLineEdit*>(QStringLiteral("activitySearchField"));
                      if (!field)
                          return nullptr;
                      field->setText(QStringLiteral("Portal 01"));
                      return app.popoverWindow();
                  }});
    list.append(tab(AppState::Tab::Schedule));
    list.append(tab(AppState::Tab::CloudSync));
    list.append({QStringLiteral("window sync record"),
                  []() -> QWidget* {
                      const ViewEnvironment env = ShellServices::system().environment(nullptr);
                      CloudSyncManager& cloud = *env.cloudSyncManager;
                      if (cloud.syncHistory().isEmpty())
                          return nullptr;
                      CloudWindows::showHistory(env, cloud.syncHistory().first().id);
                      return ModalWindowController::shared().window();
                  },
                  opensWindow});
    list.append(tab(AppState::Tab::Settings));
    list.append(tab(AppState::Tab::Dashboard));
    return list;
}

int runOpen(const Arguments& args, int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wisp-backup"));
    qapp.setQuitOnLastWindowClosed(false);
    ComboBoxAssistivePicks::installForApplication();
    installScrollAreaAccessible();
    SilentNotificationCenter notifications;
    NotificationCenter::setSharedForTesting(&notifications);
    registerDefaultTabViews(TabViewRegistry::shared());

    ViewsRun runner(args.number(QStringLiteral("settle-ms"), 400));
    QJsonArray results;
    bool ok = true;
    {
        std::unique_ptr<WispBackupApp> app;
        // Start-up: the store, the managers (histories loaded whole) and the
        // popover with its dashboard.
        const QJsonObject start = runner.run({QStringLiteral("start"), [&app]() -> QWidget* {
                                                  app = std::make_unique<WispBackupApp>(WispBackupApp::Dependencies{
                                                      &ShellServices::system(), nullptr, &TabViewRegistry::shared(),
                                                      [](int) {}});
                                                  app->start();
                                                  return app->popoverWindow();
                                              }});
        results.append(start);
        ok = start.value(QStringLiteral("ok")).toBool();
        for (const Step& step : ok ? steps(*app) : QList<Step>{}) {
            closeWindowsAndIdle();
            const QJsonObject result = runner.run(step);
            results.append(result);
            ok = ok && (result.value(QStringLiteral("ok")).toBool() || result.value(QStringLiteral("skipped")).toBool());
        }
        closeWindowsAndIdle();
        BackgroundWorker::shared().waitForIdle();
        BackgroundFileWriter::shared().waitForIdle();
        app.reset();
    }
    PersistenceController::resetForTesting();
    NotificationCenter::setSharedForTesting(nullptr);

    QJsonObject result;
    result[QStringLiteral("ok")] = ok;
    // The high-water mark the kernel keeps can lag behind the resident size
    // read a moment earlier: the larger of the two.
    qint64 peakKb = ProcessMemory::read().peakKb;
    for (const QJsonValue& step : std::as_const(results))
        peakKb = std::max(peakKb, qint64(step.toObject().value(QStringLiteral("rss_kb")).toDouble()));
    result[QStringLiteral("peak_rss_kb")] = peakKb;
    result[QStringLiteral("steps")] = results;
    printTagged(QStringLiteral("BENCH-RESULT"), result);
    return ok ? 0 : 1;
}

int runFill(const Arguments& args, int argc, char** argv, const QString& home)
{
    QApplication qapp(argc, argv);
    qapp.setQuitOnLastWindowClosed(false);
    SilentNotificationCenter notifications;
    NotificationCenter::setSharedForTesting(&notifications);
    ViewsFixtureSize size;
    size.projects = std::max(1, args.number(QStringLiteral("projects"), size.projects));
    size.backupRecords = std::max(1, args.number(QStringLiteral("records"), size.backupRecords));
    size.restoreRecords = std::max(0, args.number(QStringLiteral("restores"), size.backupRecords));
    size.syncRecords = std::max(0, args.number(QStringLiteral("syncs"), size.syncRecords));
    const QString error = writeViewsFixture(home, size);
    BackgroundFileWriter::shared().waitForIdle();
    DataManager::resetForTesting();
    PersistenceController::resetForTesting();
    NotificationCenter::setSharedForTesting(nullptr);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "wisp-bench-views: %s\n", qPrintable(error));
        return 1;
    }
    QJsonObject result;
    result[QStringLiteral("ok")] = true;
    result[QStringLiteral("projects")] = size.projects;
    result[QStringLiteral("records")] = size.backupRecords;
    result[QStringLiteral("restores")] = size.restoreRecords;
    result[QStringLiteral("syncs")] = size.syncRecords;
    printTagged(QStringLiteral("BENCH-RESULT"), result);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Arguments> args = parseArguments(argc, argv);
    if (!args || (args->command != QLatin1String("fill") && args->command != QLatin1String("open")) ||
        args->value(QStringLiteral("home")).isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString home = QFileInfo(args->value(QStringLiteral("home"))).absoluteFilePath();
    QDir().mkpath(home);
    usePrivateHome(home);
    return args->command == QLatin1String("fill") ? runFill(*args, argc, argv, home) : runOpen(*args, argc, argv);
}
