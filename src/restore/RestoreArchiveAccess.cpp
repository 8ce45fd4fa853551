#include "restore/RestoreArchiveAccess.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace wisp::RestoreArchiveAccess {

namespace {

QString passwordOrNull(const std::optional<QString>& password)
{
    return password && !password->isEmpty() ? *password : QString();
}

QString scratchFolder(const QString& prefix)
{
    return QDir::tempPath() + QLatin1Char('/') + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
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
    // Written back while extracting: the swap's flush that follows has little left to write.
    outcome.ok = ZipTool::unzipFileAtPathWritingBack(archive, destination, passwordOrNull(password), &outcome.error,
                                                     handler);
    return outcome;
}

bool test(const QString& archive, const std::optional<QString>& password)
{
    // Owner-only: an encrypted archive's plain contents stand there while the check runs.
    const QString folder = scratchFolder(QStringLiteral("validate_zip_"));
    if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    ZipError error;
    const bool ok = ZipTool::unzipFileAtPath(archive, folder, /*preserveAttributes=*/false, /*overwrite=*/true,
                                             /*nestedZipLevel=*/0, passwordOrNull(password), &error, nullptr, {}, {});
    QDir(folder).removeRecursively();
    return ok;
}

} // namespace wisp::RestoreArchiveAccess
