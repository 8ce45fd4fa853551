// Helpers, inspection of existing archives and the convenience forms of ZipTool.
#include "zip/ZipTool.h"
#include "util/LogLine.h"
#include "zip/ZipArchiveEntries.h"
#include "zip/ZipReader.h"
#include "zip/ZipSupport.h"

#include <QDate>
#include <QStringDecoder>

#include <memory>
#include <QTime>

#include <archive.h>
#include <archive_entry.h>

#include <cstring>

namespace wisp {

using namespace zipsupport;

ZipError ZipError::posix(int errnum)
{
    return {ZipPosixErrorDomain, errnum, QString::fromLocal8Bit(std::strerror(errnum))};
}

// ---- helpers -------------------------------------------------------------------

QString ZipTool::base64RFC4648(const QByteArray& data)
{
    // Standard base64 with the URL-safe alphabet; padding stays.
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding));
}

QString ZipTool::hexString(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex().toUpper());
}

QString ZipTool::sanitizedPath(const QString& name)
{
    return cleanedPath(name, true);
}

bool ZipTool::escapesTargetDirectory(const QString& target, const QString& folder)
{
    QList<QByteArray> targetParts, folderParts;
    if (!resolvePath(fsPath(target), targetParts) || !resolvePath(fsPath(folder), folderParts))
        return true;
    return !isWithin(targetParts, folderParts);
}

QString ZipTool::filenameString(const QByteArray& raw, quint16 versionMadeBy, quint16 generalPurposeFlag)
{
    const bool utf8Flag = generalPurposeFlag & 0x0800;
    if (versionMadeBy <= 255 && !utf8Flag) {
        QStringDecoder cp437("IBM437");
        if (cp437.isValid()) {
            const QString text = cp437(raw);
            if (!cp437.hasError())
                return text;
        }
    }
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(raw);
        if (!utf8.hasError())
            return text;
    }
    {
        QStringDecoder western("windows-1252");
        if (western.isValid()) {
            const QString text = western(raw);
            if (!western.hasError())
                return text;
        }
    }
    return hexString(raw);
}

QDateTime ZipTool::dateWithMSDOSFormat(quint32 msdos)
{
    const int year = int((msdos >> 25) & 0x7f) + 1980;
    const int month = int((msdos >> 21) & 0x0f);
    const int day = int((msdos >> 16) & 0x1f);
    const int hour = int((msdos >> 11) & 0x1f);
    const int minute = int((msdos >> 5) & 0x3f);
    const int second = int(msdos & 0x1f) * 2;
    const QDate exactDate(year, month, day);
    const QTime exactTime(hour, minute, second);
    if (exactDate.isValid() && exactTime.isValid())
        return QDateTime(exactDate, exactTime, Qt::LocalTime);
    // Out-of-range fields roll over as calendar arithmetic would.
    QDateTime date(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime);
    return date.addMonths(month - 1).addDays(day - 1).addSecs(qint64(hour) * 3600 + minute * 60 + second);
}

quint32 ZipTool::msdosDateFromDate(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    const QDateTime local = date.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    if (d.year() < 1980 || d.year() > 2107)
        return 0;
    return (quint32(d.year() - 1980) << 25) | (quint32(d.month()) << 21) | (quint32(d.day()) << 16)
        | (quint32(t.hour()) << 11) | (quint32(t.minute()) << 5) | quint32(t.second() / 2);
}

// ---- inspection ------------------------------------------------------------------

bool ZipTool::isFilePasswordProtectedAtPath(const QString& path)
{
    const Utf8LocaleScope utf8Scope;
    ZipError error;
    const std::shared_ptr<const ZipArchiveEntries> entries = ZipArchiveEntries::read(path, error);
    const std::unique_ptr<ZipReader> reader = entries ? entries->openReader(QString()) : nullptr;
    if (!reader)
        return false;
    struct archive_entry* entry = nullptr;
    qint64 number = -1;
    while (reader->next(entry, number) == ZipReader::Step::Entry) {
        if (archive_entry_is_encrypted(entry))
            return true;
    }
    return false;
}

bool ZipTool::isPasswordValidForArchiveAtPath(const QString& path, const QString& password, ZipError* error)
{
    const Utf8LocaleScope utf8Scope;
    if (error)
        *error = ZipError();
    auto fail = [&](int code, const char* text) {
        if (error)
            *error = ZipError::zip(code, QString::fromLatin1(text));
        return false;
    };
    ZipError readError;
    const std::shared_ptr<const ZipArchiveEntries> entries = ZipArchiveEntries::read(path, readError);
    if (!entries) {
        if (error)
            *error = readError;
        return false;
    }
    const std::unique_ptr<ZipReader> reader = entries->openReader(password);
    if (!reader)
        return fail(ZipToolErrorFailedOpenZipFile, "failed to open zip file");
    struct archive* a = reader->archive();

    bool valid = true;
    struct archive_entry* entry = nullptr;
    qint64 number = -1;
    for (;;) {
        const ZipReader::Step step = reader->next(entry, number);
        if (step == ZipReader::Step::End)
            break; // no encrypted file entry with data: any password that got here opens the archive
        if (step != ZipReader::Step::Entry) {
            valid = fail(ZipToolErrorFileInfoNotLoadable, "failed to retrieve info for file");
            break;
        }
        if (!archive_entry_is_encrypted(entry) || entries->naming().kind(number) == EntryKind::Folder)
            continue;
        // An encrypted file entry (a link's text included): read it to its
        // end so the checksum or authentication code is checked (the header
        // check byte of traditional encryption lets a wrong password through
        // one time in 256). An empty one has nothing else to check, so the
        // test goes on to the first entry with data.
        const void* buffer;
        size_t size;
        la_int64_t offset;
        int d;
        while ((d = archive_read_data_block(a, &buffer, &size, &offset)) == ARCHIVE_OK) {
        }
        if (d != ARCHIVE_EOF) {
            switch (classifyReadFailure(a, d)) {
            case ReadFailure::Unsupported:
                logLine(QStringLiteral("[ZipTool] %1").arg(QString::fromLocal8Bit(archive_error_string(a))));
                valid = fail(ZipToolErrorFailedOpenFileInZip, "failed to open file in zip archive");
                break;
            case ReadFailure::Password:
            case ReadFailure::Checksum:
            case ReadFailure::Data:
                valid = false; // a wrong password: no error
                break;
            default:
                logLine(QStringLiteral("[ZipTool] %1").arg(QString::fromLocal8Bit(archive_error_string(a))));
                valid = fail(ZipToolErrorFileContentNotReadable, "failed to read contents of file entry");
                break;
            }
            break;
        }
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) == 0)
            continue;
        break;
    }
    return valid;
}

quint64 ZipTool::payloadSizeForArchiveAtPath(const QString& path, ZipError* error)
{
    const Utf8LocaleScope utf8Scope;
    if (error)
        *error = ZipError();
    // Read as extraction reads it, so that every entry counts with the size
    // it is read with; a link's text is no payload.
    ZipError readError;
    const std::shared_ptr<const ZipArchiveEntries> entries = ZipArchiveEntries::read(path, readError);
    const std::unique_ptr<ZipReader> reader = entries ? entries->openReader(QString()) : nullptr;
    if (!reader) {
        if (error)
            *error = entries ? ZipError::zip(ZipToolErrorFailedOpenZipFile, QStringLiteral("failed to open zip file"))
                             : readError;
        return 0;
    }
    quint64 total = 0;
    struct archive_entry* entry = nullptr;
    qint64 number = -1;
    for (;;) {
        const ZipReader::Step step = reader->next(entry, number);
        if (step == ZipReader::Step::End)
            break;
        if (step != ZipReader::Step::Entry) {
            if (error)
                *error = ZipError::zip(ZipToolErrorFileInfoNotLoadable,
                                       QStringLiteral("failed to retrieve info for file"));
            break;
        }
        if (entries->naming().kind(number) == EntryKind::File && archive_entry_size_is_set(entry)
            && archive_entry_size(entry) > 0)
            total += quint64(archive_entry_size(entry));
    }
    return total;
}

// ---- convenience forms -----------------------------------------------------------

bool ZipTool::createZipFileAtPath(const QString& path, const QString& directoryPath)
{
    return createZipFileAtPath(path, directoryPath, QString());
}

bool ZipTool::createZipFileAtPath(const QString& path, const QString& directoryPath, const QString& password)
{
    return createZipFileAtPath(path, directoryPath, false, password);
}

bool ZipTool::createZipFileAtPath(const QString& path, const QString& directoryPath, bool keepParentDirectory)
{
    return createZipFileAtPath(path, directoryPath, keepParentDirectory, QString());
}

bool ZipTool::createZipFileAtPath(const QString& path, const QString& directoryPath, bool keepParentDirectory,
                                  const QString& password)
{
    return createZipFileAtPath(path, directoryPath, keepParentDirectory, password, ZipProgressHandler());
}

bool ZipTool::createZipFileAtPath(const QString& path, const QString& directoryPath, bool keepParentDirectory,
                                  const QString& password, const ZipProgressHandler& progressHandler)
{
    return createZipFileAtPath(path, directoryPath, keepParentDirectory, -1, password, true, progressHandler);
}

bool ZipTool::createZipFileAtPath(const QString& path, const QStringList& paths)
{
    return createZipFileAtPath(path, paths, QString());
}

bool ZipTool::createZipFileAtPath(const QString& path, const QStringList& paths, const QString& password)
{
    return createZipFileAtPath(path, paths, password, ZipProgressHandler());
}

bool ZipTool::writeFile(const QString& path, const QString& password)
{
    return writeFileAtPath(path, QString(), password);
}

bool ZipTool::writeFileAtPath(const QString& path, const QString& fileName, const QString& password)
{
    return writeFileAtPath(path, fileName, -1, password, true);
}

bool ZipTool::writeData(const QByteArray& data, const QString& filename, const QString& password)
{
    return writeData(data, filename, -1, password, true);
}

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination)
{
    return unzipFileAtPath(path, destination, static_cast<ZipToolUnzipDelegate*>(nullptr));
}

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination, ZipToolUnzipDelegate* delegate)
{
    return unzipFileAtPath(path, destination, true, true, QString(), nullptr, delegate, UnzipProgressHandler(),
                           UnzipCompletionHandler());
}

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination, bool overwrite,
                              const QString& password, ZipError* error)
{
    return unzipFileAtPath(path, destination, true, overwrite, password, error, nullptr, UnzipProgressHandler(),
                           UnzipCompletionHandler());
}

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination, bool overwrite,
                              const QString& password, ZipError* error, ZipToolUnzipDelegate* delegate)
{
    return unzipFileAtPath(path, destination, true, overwrite, password, error, delegate, UnzipProgressHandler(),
                           UnzipCompletionHandler());
}

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination, bool overwrite,
                              const QString& password, const UnzipProgressHandler& progressHandler,
                              const UnzipCompletionHandler& completionHandler)
{
    return unzipFileAtPath(path, destination, true, overwrite, password, nullptr, nullptr, progressHandler,
                           completionHandler);
}

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination,
                              const UnzipProgressHandler& progressHandler,
                              const UnzipCompletionHandler& completionHandler)
{
    return unzipFileAtPath(path, destination, true, true, QString(), nullptr, nullptr, progressHandler,
                           completionHandler);
}

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination, bool preserveAttributes,
                              bool overwrite, const QString& password, ZipError* error,
                              ZipToolUnzipDelegate* delegate)
{
    return unzipFileAtPath(path, destination, preserveAttributes, overwrite, password, error, delegate,
                           UnzipProgressHandler(), UnzipCompletionHandler());
}

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination, bool preserveAttributes,
                              bool overwrite, const QString& password, ZipError* error,
                              ZipToolUnzipDelegate* delegate, const UnzipProgressHandler& progressHandler,
                              const UnzipCompletionHandler& completionHandler)
{
    return unzipFileAtPath(path, destination, preserveAttributes, overwrite, 0, password, error, delegate,
                           progressHandler, completionHandler);
}

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination, bool preserveAttributes,
                              bool overwrite, int nestedZipLevel, const QString& password, ZipError* error,
                              ZipToolUnzipDelegate* delegate, const UnzipProgressHandler& progressHandler,
                              const UnzipCompletionHandler& completionHandler)
{
    return unzipFileAtPath(path, destination, preserveAttributes, overwrite, destination, nestedZipLevel, password,
                           error, delegate, progressHandler, completionHandler);
}

} // namespace wisp
