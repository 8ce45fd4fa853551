#include "restore/RestoreArchiveAccess.h"

#include "util/AppPaths.h"
#include "util/FileNameBytes.h"
#include "util/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace wisp::RestoreArchiveAccess {

namespace {

QString passwordOrNull(const std::optional<QString>& password)
{
    return password && !password->isEmpty() ? *password : QString();
}

const QLatin1String kTestPrefix("validate_zip_");

QString scratchParentOrDefault(const QString& scratchParent)
{
    return scratchParent.isEmpty() ? AppPaths::dataDirectory() : scratchParent;
}

} // namespace

Outcome extract(const QString& archive, const QString& destination, const std::optional<QString>& password,
                const Progress& progress)
{
    Outcome outcome;
    UnzipProgressHandler handler;
    if (progress) {
        handler = [progress](const QString&, const ZipEntryInfo&, qint64 entryNumber, qint64 total) {
            progress(entryNumber, total);
        };
    }
    // Left durable: the swap's commit then flushes only the folders it changed.
    outcome.ok = ZipTool::unzipFileAtPathDurably(archive, destination, passwordOrNull(password), &outcome.error,
                                                 handler);
    return outcome;
}

Failure explain(const QString& archive, const ZipError& error)
{
    if (error.passwordRefused)
        return {FailureCause::PasswordRefused, {}};
    struct stat st;
    const QByteArray path = fileNameBytes(archive);
    if (::stat(path.constData(), &st) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? FailureCause::ArchiveMissing : FailureCause::Unknown, {}};
    // The extraction told a wrong password from damage already (an
    // encrypted entry that fails is judged by another that reads).
    if (error.damagedEntry)
        return {FailureCause::ArchiveDamaged, *error.damagedEntry};
    if (error.failedEntry && !error.failedEntry->isEmpty())
        return {FailureCause::EntryFailed, *error.failedEntry};
    // An archive cut short has lost its directory at the end: it does not
    // open. One that cannot be read at all says nothing of its state.
    if (error.domain == ZipToolErrorDomain && error.code == ZipToolErrorFailedOpenZipFile && S_ISREG(st.st_mode) &&
        ::access(path.constData(), R_OK) == 0)
        return {FailureCause::ArchiveDamaged, {}};
    return {};
}

bool test(const QString& archive, const std::optional<QString>& password, const QString& scratchParent)
{
    // Owner-only: an encrypted archive's plain contents stand there while the check runs.
    const QString folder = scratchParentOrDefault(scratchParent) + QLatin1Char('/') + kTestPrefix +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    ZipError error;
    const bool ok = ZipTool::unzipFileAtPath(archive, folder, /*preserveAttributes=*/false, /*overwrite=*/true,
                                             /*nestedZipLevel=*/0, passwordOrNull(password), &error, nullptr, {}, {});
    removeTree(folder);
    return ok;
}

int removeInterruptedTests(const QString& scratchParent)
{
    static const QRegularExpression name(QStringLiteral("^validate_zip_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                                        "[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QDir parent(scratchParentOrDefault(scratchParent));
    int removed = 0;
    for (const QString& entry : parent.entryList({kTestPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden |
                                                                                       QDir::NoDotAndDotDot)) {
        const QString path = parent.filePath(entry);
        struct stat st;
        // Only our own folders (never a link to somewhere else).
        if (!name.match(entry).hasMatch() || ::lstat(fileNameBytes(path).constData(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (removeTree(path))
            ++removed;
    }
    return removed;
}

} // namespace wisp::RestoreArchiveAccess
