// wisp-bench: one backup or one restore through the app's own managers, timed.
//
//   wisp-bench backup  --source DIR --dest DIR --mode none|aes|zipcrypto|exclusions
//                      [--password TEXT] [--home DIR]
//   wisp-bench restore --archive ZIP --target DIR [--password TEXT] [--home DIR]
//   wisp-bench backups --source DIR --dest DIR --count N [--mode ...] [--home DIR]
//
// The process runs with a private HOME and XDG folders (--home, or a fresh
// folder under $TMPDIR that is removed at exit), a fixed clock, a QApplication
// on the offscreen platform and a notification centre that shows nothing.
// A backup goes through BackupManager::performBackup with the project's stored
// configuration; a restore through RollbackManager::restoreSnapshot without
// the safety archive and checks. The last line of standard output is
//   BENCH-RESULT {json}
// with the outcome, the operation's wall time (call to completion), the
// process's peak resident memory and the longest gap of the GUI event loop
// while the operation ran. The managers' own log lines come before it.
//
// "backups" is the dashboard's mini card pressed N times on one project in one
// process, untimed: each press runs a one-project backup session through
// BackUpNow, DataManager and BackupManager, as in the app, and once it and all
// it set off have ended one line
//   BENCH-MEMORY {json}
// gives the resident memory and the allocator's account of it; the last line
// (BENCH-RESULT) lists the resident memory after each backup.
#include "BenchProcess.h"
#include "BenchProbes.h"

#include "app/LayerHooks.h"
#include "backup/BackupConfiguration.h"
#include "backup/BackupManager.h"
#include "restore/RollbackManager.h"
#include "store/DataManager.h"
#include "store/Entities.h"
#include "store/PersistenceController.h"
#include "ui/common/BackUpNow.h"
#include "util/BackgroundFileWriter.h"
#include "util/BackgroundWorker.h"
#include "util/Clock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTextStream>
#include <QTimer>
#include <QUuid>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

using namespace wisp;
using namespace wisp::bench;

namespace {

const char* const kUsage =
    "usage: wisp-bench backup --source DIR --dest DIR --mode none|aes|zipcrypto|exclusions [--password TEXT] [--home DIR]\n"
    "       wisp-bench restore --archive ZIP --target DIR [--password TEXT] [--home DIR]\n"
    "       wisp-bench backups --source DIR --dest DIR --count N [--mode none|aes|zipcrypto|exclusions]"
    " [--password TEXT] [--home DIR]\n";

const QString kDefaultPassword = QStringLiteral("wisp-bench-password");
// The operation is abandoned (and reported failed) after this long.
constexpr int kTimeoutMs = 3600 * 1000;
// The GUI loop idles this long before and after the operation, so the first
// and last gaps are measured against a running loop.
constexpr int kSettleMs = 30;

void printResult(const QJsonObject& result) { printTagged(QStringLiteral("BENCH-RESULT"), result); }

// Runs `operation` (which must call its finish argument exactly once, on the
// GUI thread) under the stall monitor and fills the common result fields.
QJsonObject measure(const std::function<void(std::function<void(bool)> finish)>& operation)
{
    GuiStallMonitor monitor(5);
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 elapsedNs = -1;
    bool ok = false;
    bool finished = false;
    const ProcessMemory before = ProcessMemory::read();

    monitor.start();
    QTimer::singleShot(kSettleMs, [&] {
        clock.start();
        operation([&](bool success) {
            if (finished)
                return;
            finished = true;
            elapsedNs = clock.nsecsElapsed();
            ok = success;
            QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
        });
    });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    monitor.stop();
    BackgroundWorker::shared().waitForIdle();
    const ProcessMemory after = ProcessMemory::read();

    QJsonObject result;
    result[QStringLiteral("ok")] = finished && ok;
    result[QStringLiteral("timed_out")] = !finished;
    result[QStringLiteral("ms")] = elapsedNs >= 0 ? double(elapsedNs) / 1e6 : -1.0;
    result[QStringLiteral("rss_before_kb")] = before.currentKb;
    result[QStringLiteral("peak_rss_kb")] = after.peakKb;
    result[QStringLiteral("gui_stall_ms")] = monitor.longestGapMs();
    result[QStringLiteral("gui_stall_at_ms")] = monitor.longestGapEndMs() - kSettleMs;
    result[QStringLiteral("gui_ticks")] = monitor.ticks();
    return result;
}

// The configuration each benchmark mode backs up with: level "normal" (6)
// throughout; the first three archive the whole tree, the last uses the
// initial configuration a new project gets (every exclusion switch on).
std::optional<BackupConfiguration> configurationForMode(const QString& mode, const QString& password)
{
    BackupConfiguration config;
    config.compressionLevel = CompressionLevel::normal;
    config.alwaysAskForDescription = false;
    if (mode == QLatin1String("exclusions"))
        return config;
    config.excludeDSStore = config.excludeMACOSX = config.excludeGit = config.excludeNodeModules = false;
    config.excludeVSCode = config.excludeIdea = config.excludeLogs = config.excludeTmpFiles = false;
    config.includeHiddenFiles = true;
    if (mode == QLatin1String("none"))
        return config;
    config.usePassword = true;
    config.password = password;
    if (mode == QLatin1String("aes")) {
        config.encryptionMethod = EncryptionMethod::aes256;
        return config;
    }
    if (mode == QLatin1String("zipcrypto")) {
        config.encryptionMethod = EncryptionMethod::zipCrypto;
        return config;
    }
    return std::nullopt;
}

// What both backup commands take: the tree, where its archives go and how.
struct BackupArguments {
    QString source;
    QString dest;
    QString mode;
    BackupConfiguration config;
};

std::optional<BackupArguments> backupArguments(const Arguments& args)
{
    const QString mode = args.value(QStringLiteral("mode"), QStringLiteral("none"));
    const auto config = configurationForMode(mode, args.value(QStringLiteral("password"), kDefaultPassword));
    if (args.value(QStringLiteral("source")).isEmpty() || args.value(QStringLiteral("dest")).isEmpty() || !config)
        return std::nullopt;
    return BackupArguments{QFileInfo(args.value(QStringLiteral("source"))).absoluteFilePath(),
                           QFileInfo(args.value(QStringLiteral("dest"))).absoluteFilePath(), mode, *config};
}

// The backup engine as the app makes it, its archives going to `dest`.
BackupManager& backupEngine(const QString& dest, SilentNotificationCenter& notifications)
{
    QDir().mkpath(dest);
    BackupManagerDependencies deps;
    deps.backupDirectory = dest;
    deps.notifications = &notifications;
    BackupManager::resetForTesting(deps);
    return BackupManager::shared();
}

int runBackup(const Arguments& args, SilentNotificationCenter& notifications)
{
    const std::optional<BackupArguments> backup = backupArguments(args);
    if (!backup) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString& source = backup->source;
    const QString& mode = backup->mode;
    BackupManager& manager = backupEngine(backup->dest, notifications);

    auto project = std::make_shared<Project>();
    project->id = QUuid::createUuid();
    project->name = QFileInfo(source).fileName();
    project->path = source;
    project->isActive = true;
    project->createdDate = Clock::now();
    setBackupConfiguration(*project, backup->config);

    QJsonObject result = measure([&](std::function<void(bool)> finish) {
        manager.performBackup(project, std::nullopt, QStringLiteral("bench"), finish);
    });
    result[QStringLiteral("op")] = QStringLiteral("backup");
    result[QStringLiteral("mode")] = mode;
    if (!manager.backupHistory().isEmpty() && manager.backupHistory().first().success) {
        const QString archive = manager.backupHistory().first().backupPath;
        result[QStringLiteral("archive")] = archive;
        result[QStringLiteral("archive_bytes")] = QFileInfo(archive).size();
    }
    printResult(result);
    return result.value(QStringLiteral("ok")).toBool() ? 0 : 1;
}

int runRestore(const Arguments& args, SilentNotificationCenter& notifications)
{
    const QString archive = QFileInfo(args.value(QStringLiteral("archive"))).absoluteFilePath();
    const QString target = QFileInfo(args.value(QStringLiteral("target"))).absoluteFilePath();
    if (args.value(QStringLiteral("archive")).isEmpty() || args.value(QStringLiteral("target")).isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString password = args.value(QStringLiteral("password"));

    RollbackManager::Dependencies deps;
    deps.notifications = &notifications;
    // The success notification waits half a second after the restore is
    // done; that pause is no part of the restore's time.
    deps.successNotificationDelayMs = 0;
    RollbackManager manager(deps);

    ProjectSnapshot snapshot;
    snapshot.id = QUuid::createUuid();
    snapshot.projectName = QFileInfo(target).fileName();
    snapshot.sourcePath = target;
    snapshot.backupPath = archive;
    snapshot.timestamp = Clock::now();
    snapshot.fileSize = QFileInfo(archive).size();

    QJsonObject result = measure([&](std::function<void(bool)> finish) {
        const bool started = manager.restoreSnapshot(snapshot, /*createBackup=*/false, /*skipSafetyCheck=*/true,
                                                     password.isEmpty() ? std::nullopt : std::optional<QString>(password),
                                                     finish);
        if (!started)
            finish(false);
    });
    result[QStringLiteral("op")] = QStringLiteral("restore");
    result[QStringLiteral("archive")] = archive;
    printResult(result);
    return result.value(QStringLiteral("ok")).toBool() ? 0 : 1;
}

// Runs the event loop until `done` holds (checked after every event batch and
// every few milliseconds); false when the time limit came first.
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kTimeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

int runRepeatedBackups(const Arguments& args, SilentNotificationCenter& notifications)
{
    const std::optional<BackupArguments> backup = backupArguments(args);
    const int count = args.number(QStringLiteral("count"), 0);
    if (!backup || count < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString& source = backup->source;
    const QString& mode = backup->mode;
    BackupManager& engine = backupEngine(backup->dest, notifications);
    LayerHooks::installBatchBackup();

    // The project as the editor saves it, its archives going to `dest`.
    BackupConfiguration stored = backup->config;
    stored.destinationPath = backup->dest;
    DataManager& data = DataManager::shared();
    const QString name = QFileInfo(source).fileName();
    if (data.addProject(name, source, std::nullopt, stored) != ProjectSaveOutcome::saved) {
        std::fputs("wisp-bench: the project could not be added\n", stderr);
        return 1;
    }
    ProjectPtr project;
    waitUntil([&] {
        for (const ProjectPtr& p : data.projects())
            if (p && p->path == source)
                project = p;
        return project != nullptr;
    });

    ViewEnvironment env;
    env.dataManager = &data;
    env.backupManager = &engine;
    BackUpNow miniCard(env, BackUpNow::Caller::MiniCard);

    QJsonArray rssAfter;
    bool allOk = true;
    for (int n = 1; n <= count; ++n) {
        std::optional<bool> outcome;
        const auto connection = QObject::connect(&miniCard, &BackUpNow::finished, [&](const ProjectPtr&, bool ok) {
            outcome = ok;
        });
        miniCard.trigger(project);
        // The session, then what it set off: the batch state's reset, the
        // history written, the journal cleared, the projects published again.
        const bool ended = waitUntil([&] { return outcome.has_value() && !engine.isBackingUp(); });
        QObject::disconnect(connection);
        BackgroundWorker::shared().waitForIdle();
        BackgroundFileWriter::shared().waitForIdle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const bool ok = ended && *outcome;
        allOk = allOk && ok;

        const ProcessMemory memory = ProcessMemory::read();
        const HeapMemory heap = HeapMemory::read();
        QJsonObject line;
        line[QStringLiteral("backup")] = n;
        line[QStringLiteral("ok")] = ok;
        line[QStringLiteral("rss_kb")] = memory.currentKb;
        line[QStringLiteral("rss_anonymous_kb")] = memory.anonymousKb;
        line[QStringLiteral("peak_rss_kb")] = memory.peakKb;
        line[QStringLiteral("heap_in_use_kb")] = heap.inUseKb;
        line[QStringLiteral("heap_kept_free_kb")] = heap.keptFreeKb;
        line[QStringLiteral("arenas")] = heap.arenas;
        printTagged(QStringLiteral("BENCH-MEMORY"), line);
        rssAfter.append(memory.currentKb);
        if (!ok)
            break;
    }

    QJsonObject result;
    result[QStringLiteral("op")] = QStringLiteral("backups");
    result[QStringLiteral("mode")] = mode;
    result[QStringLiteral("ok")] = allOk;
    result[QStringLiteral("rss_after_kb")] = rssAfter;
    result[QStringLiteral("peak_rss_kb")] = ProcessMemory::read().peakKb;
    printResult(result);
    return allOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Arguments> args = parseArguments(argc, argv);
    const QStringList commands = {QStringLiteral("backup"), QStringLiteral("restore"), QStringLiteral("backups")};
    if (!args || !commands.contains(args->command)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    QString home = args->value(QStringLiteral("home"));
    const bool ownHome = home.isEmpty();
    if (ownHome)
        home = makeTemporaryHome();
    if (home.isEmpty()) {
        std::fputs("wisp-bench: cannot make a private home folder\n", stderr);
        return 2;
    }
    usePrivateHome(QFileInfo(home).absoluteFilePath());

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // Archive names carry the date: keep them the same from run to run.
    const QDateTime fixedNow(QDate(2026, 1, 15), QTime(10, 30), Qt::UTC);
    Clock::setNowForTesting([fixedNow] { return fixedNow; });

    int rc = 0;
    {
        SilentNotificationCenter notifications;
        // The app has its project list (and the store under it) from start-up
        // on; make them before the clock starts, as the app would have.
        DataManager::shared();
        if (args->command == QLatin1String("backup"))
            rc = runBackup(*args, notifications);
        else if (args->command == QLatin1String("restore"))
            rc = runRestore(*args, notifications);
        else
            rc = runRepeatedBackups(*args, notifications);
        BackgroundWorker::shared().waitForIdle();
        BackgroundFileWriter::shared().waitForIdle();
        // The store goes while Qt is still up.
        DataManager::resetForTesting();
        PersistenceController::resetForTesting();
    }
    Clock::resetForTesting();
    if (ownHome)
        QDir(home).removeRecursively();
    return rc;
}
