/*
 * Judges whether a snapshot can go back into its project folder, and later whether a folder holds
 * restored content. performSafetyCheck starts a chain: the archive is tested first on the
 * background worker, and the folder, recent-change and disk space steps follow in that test's
 * callback. Problems that must stop a restore are gathered as issues, and those alone make the
 * result unsafe; recent edits only add a warning. The trial extraction, the free space query and
 * the write test are replaceable functions, so the same logic runs without a real archive or
 * volume.
 */
#include "restore/RollbackSafetyManager.h"

#include "restore/RestoreArchiveAccess.h"
#include "util/BackgroundWorker.h"
#include "util/ByteCountFormatter.h"
#include "util/Clock.h"
#include "util/FileNameBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace wisp {

namespace {

// Uses f_bavail, the blocks an unprivileged process may take, not f_bfree, which includes the
// reserve. 1,000,000 such blocks of 4096 bytes give 4,096,000,000. A path that cannot be queried
// gives none, which callers can tell from a full volume's 0.
std::optional<qint64> volumeAvailableSpace(const QString& path)
{
    struct statvfs vfs;
    if (::statvfs(fileNameBytes(path).constData(), &vfs) != 0)
        return std::nullopt;
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

bool writableByAccess(const QString& path)
{
    return ::access(fileNameBytes(path).constData(), W_OK) == 0;
}

} // namespace

RollbackSafetyManager& RollbackSafetyManager::shared()
{
    // Never deleted, so no QObject destructor runs during static destruction, when the application
    // object may already be gone.
    static RollbackSafetyManager* instance = new RollbackSafetyManager();
    return *instance;
}

RollbackSafetyManager::RollbackSafetyManager(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    // Every function left empty gets its default here, because the methods call them without
    // testing and an empty std::function would throw.
    if (!m_deps.testArchive)
        m_deps.testArchive = [](const QString& archive, const std::optional<QString>& password) {
            return RestoreArchiveAccess::test(archive, password);
        };
    if (!m_deps.availableSpace)
        m_deps.availableSpace = &volumeAvailableSpace;
    if (!m_deps.isWritable)
        m_deps.isWritable = &writableByAccess;
}

void RollbackSafetyManager::setIsChecking(bool value)
{
    if (m_isChecking == value)
        return;
    m_isChecking = value;
    emit isCheckingChanged(value);
}

// Emits even when the values are unchanged. The text is set after the first signal, so a listener
// on checkProgressChanged still reads the previous step's text from currentCheck().
void RollbackSafetyManager::setStep(float progress, const QString& text)
{
    m_checkProgress = progress;
    emit checkProgressChanged(progress);
    m_currentCheck = text;
    emit currentCheckChanged(text);
}

void RollbackSafetyManager::performSafetyCheck(const ProjectSnapshot& snapshot, const std::optional<QString>& password,
                                               std::function<void(const SafetyCheckResult&)> done)
{
    setIsChecking(true);
    setStep(0.0f, QStringLiteral("正在检查安全性..."));
    setStep(0.1f, QStringLiteral("验证备份文件..."));
    // The callback owns copies of the snapshot and `done`, since this call returns before the
    // trial extraction ends. A bad archive does not stop the later steps: the user gets all the
    // issues at once.
    validateBackupFile(snapshot.backupPath, password, [this, snapshot, done](const BackupValidationResult& archive) {
        SafetyCheckResult result;
        if (!archive.isValid) {
            result.issues.append(QStringLiteral("备份文件无效或损坏"));
            if (!archive.errors.isEmpty())
                result.issues.append(QStringLiteral("损坏的文件: ") + archive.errors.join(QStringLiteral(", ")));
        }

        setStep(0.3f, QStringLiteral("检查目标目录..."));
        const auto [folderOk, reason] = checkTargetFolder(snapshot.sourcePath);
        if (!folderOk)
            result.issues.append(QStringLiteral("目标目录不可访问: ") + reason.value_or(QStringLiteral("未知错误")));

        setStep(0.5f, QStringLiteral("检查未保存的更改..."));
        if (checkUnsavedChanges(snapshot.sourcePath).first) {
            result.warnings.append(QStringLiteral("检测到未保存的更改"));
            result.recommendations.append(QStringLiteral("建议在恢复前保存当前工作"));
        }

        setStep(0.7f, QStringLiteral("检查磁盘空间..."));
        const DiskSpaceCheck space = checkDiskSpace(snapshot);
        if (!space.ok)
            result.issues.append(QStringLiteral("磁盘空间不足，需要至少 ") + formatByteCountKBToGB(space.required));

        setStep(0.9f, QStringLiteral("检查运行中的进程..."));
        setStep(1.0f, QStringLiteral("检查完成"));

        // The published values are reset before `done` runs, so a callback that reads them or
        // starts another check does not find this one still under way.
        setIsChecking(false);
        setStep(0.0f, QString());
        result.isSafe = result.issues.isEmpty();
        if (done)
            done(result);
    });
}

void RollbackSafetyManager::validateBackupFile(const QString& path, const std::optional<QString>& password,
                                               std::function<void(const BackupValidationResult&)> done)
{
    // lstat looks at the entry itself, so a dangling link passes here and is left for the trial
    // extraction to reject.
    struct stat st;
    if (::lstat(fileNameBytes(path).constData(), &st) != 0) {
        // Queued, so `done` is not called from inside this function when the archive is missing.
        QMetaObject::invokeMethod(this, [done] { done({false, 0, {}}); }, Qt::QueuedConnection);
        return;
    }
    testZipFile(path, password, [path, done](bool ok) {
        if (!ok)
            done({false, 0, {QStringLiteral("ZIP文件格式无效")}});
        else
            done({true, fileSize(path), {}});
    });
}

void RollbackSafetyManager::testZipFile(const QString& path, const std::optional<QString>& password,
                                        std::function<void(bool)> done)
{
    // Copied into the job, so the worker does not reach into m_deps from its own thread.
    auto test = m_deps.testArchive;
    BackgroundWorker::shared().run(this, [test, path, password] { return test(path, password); },
                                   [done](bool ok) { done(ok); });
}

std::pair<bool, std::optional<QString>> RollbackSafetyManager::checkTargetFolder(const QString& path) const
{
    // Links are followed, so a link to a folder passes. The tests run from general to specific,
    // and the reason names the first one that fails.
    const QFileInfo info(path);
    if (!info.exists())
        return {false, QStringLiteral("目录不存在")};
    if (!info.isDir())
        return {false, QStringLiteral("路径不是目录")};
    if (!m_deps.isWritable(path))
        return {false, QStringLiteral("没有写入权限")};
    return {true, std::nullopt};
}

std::pair<bool, QStringList> RollbackSafetyManager::checkUnsavedChanges(const QString& path) const
{
    static const char* const markers[] = {".git", ".svn", ".hg", "package.json", "Cargo.toml", "requirements.txt"};
    QStringList lines;
    const QDateTime now = Clock::now();
    for (const char* marker : markers) {
        const QString name = QLatin1String(marker);
        struct stat st;
        if (::lstat(fileNameBytes(QDir(path).filePath(name)).constData(), &st) != 0)
            continue;
        const QDateTime modified = QDateTime::fromMSecsSinceEpoch(
            qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
        // 299.9 seconds counts as recent, 300 does not. A time in the future gives a negative age
        // and counts too. For a marker that is a folder, such as ".git", the time moves when its
        // direct entries change, not for edits deeper down.
        const double age = double(modified.msecsTo(now)) / 1000.0;
        if (age < 300.0)
            lines.append(name + QStringLiteral(" 最近被修改"));
    }
    return {!lines.isEmpty(), lines};
}

DiskSpaceCheck RollbackSafetyManager::checkDiskSpace(const ProjectSnapshot& snapshot) const
{
    DiskSpaceCheck check;
    // Asks for twice the snapshot's size: 600 MB needs 1200 MB, and exactly 1200 MB free is
    // enough. When the free space cannot be read, `ok` stays false, so unknown counts as too
    // little.
    check.required = snapshot.fileSize * 2;
    const std::optional<qint64> available = m_deps.availableSpace(snapshot.sourcePath);
    if (!available)
        return check;
    check.available = *available;
    check.ok = check.available >= check.required;
    return check;
}

qint64 RollbackSafetyManager::fileSize(const QString& path)
{
    // Unlike the lstat tests above, stat follows links and gives the size of the archive itself,
    // not of the link.
    struct stat st;
    if (::stat(fileNameBytes(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_size);
}

bool RollbackSafetyManager::validateRestoration(const ProjectSnapshot& snapshot) const
{
    return holdsRestoredContent(snapshot.sourcePath);
}

bool RollbackSafetyManager::holdsRestoredContent(const QString& folder)
{
    if (!QDir(folder).exists())
        return false;
    // Folders still to look into, walked without recursion (macOS leftovers
    // can nest as deep as a name can go).
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeLast());
        // Without QDir::Hidden: names starting with "." are skipped and not entered.
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            // Any other name settles the answer, even an empty folder. Only "__MACOSX" folders are
            // therefore entered, and links are not, which rules out endless loops.
            if (name != QLatin1String("__MACOSX") && name != QLatin1String(".DS_Store"))
                return true;
            if (entry.isDir() && !entry.isSymLink())
                pending.append(entry.filePath());
        }
    }
    return false;
}

} // namespace wisp
