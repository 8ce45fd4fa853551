// Helpers, inspection of existing archives and the convenience forms of ZipTool.
#include "zip/ZipTool.h"
#include "util/LogLine.h"
#include "zip/ZipArchiveEntries.h"
#include "zip/ZipEntryDataReader.h"
#include "zip/ZipEntryFacts.h"
#include "zip/ZipLinkJudge.h"
#include "zip/ZipReadFault.h"
#include "zip/ZipSupport.h"

#include <QDate>
#include <QStringDecoder>

#include <QTime>

#include <cstring>
#include <limits>
#include <memory>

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

// Gives two upper-case digits for each byte, so whatever the bytes are the result is plain ASCII:
// 0A FF becomes "0AFF". filenameString relies on this as its last resort.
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
    // Both resolved on the tree as it stands, as a link's text is.
    ZipLinkJudge judge(QByteArrayLiteral("/"), fsPath(folder));
    return judge.leadsOutside(QByteArray(), fsPath(target));
}

// Decodes a name by trial, and the order decides the result: IBM437 if the host byte is 0 and the
// UTF-8 flag is clear, then UTF-8, then windows-1252, then hex digits. Take the single byte E9,
// with both code pages available. With versionMadeBy 20 and no flag it reads as Θ in IBM437. With
// versionMadeBy 798 (host byte 3) that step is passed over, E9 alone is an unfinished UTF-8
// sequence, and windows-1252 gives é.
QString ZipTool::filenameString(const QByteArray& raw, quint16 versionMadeBy, quint16 generalPurposeFlag)
{
    const bool utf8Flag = generalPurposeFlag & 0x0800;
    // The high byte of versionMadeBy is the host system, so a value up to 255 means host 0, the
    // one for which the zip format expects IBM437 names.
    if (versionMadeBy <= 255 && !utf8Flag) {
        QStringDecoder cp437("IBM437");
        // Whether Qt knows this code page depends on how it was built; a decoder that is not valid
        // is passed over and the next encoding gets the name.
        if (cp437.isValid()) {
            const QString text = cp437(raw);
            if (!cp437.hasError())
                return text;
        }
    }
    {
        // Stateless makes a sequence cut off at the end of the name count as an error now, instead
        // of being kept for a further call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoding happens in the conversion to QString, so this must stay a QString (not
        // auto) and come before hasError() is asked.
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
    // The high 16 bits hold the date, the low 16 the time, with years counted from 1980 and
    // seconds halved. 0x586F53CA gives year 44 + 1980 = 2024, month 3, day 15, hour 10, minute 30
    // and second 10 * 2 = 20.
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
    // Counting from 1 January keeps addMonths from clipping the day to a shorter month, and months
    // must go before days. 30 February 2023 becomes 1 February plus 29 days, so 2 March. A value
    // of 0 has month 0 and day 0, so it goes back a month and a day to 30 November 1979.
    return date.addMonths(month - 1).addDays(day - 1).addSecs(qint64(hour) * 3600 + minute * 60 + second);
}

// Packs the fields that dateWithMSDOSFormat unpacks, or gives 0 for a date the format cannot hold.
// An odd second is rounded down: 21 is stored as 10 and reads back as 20.
quint32 ZipTool::msdosDateFromDate(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    const QDateTime local = date.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // Seven bits of year reach 1980 + 127 = 2107; beyond that the shift would drop the top bit,
    // and before 1980 the subtraction would wrap. The year tested is the local one, so midnight
    // UTC on 1 January 1980 gives 0 in a zone west of Greenwich.
    if (d.year() < 1980 || d.year() > 2107)
        return 0;
    return (quint32(d.year() - 1980) << 25) | (quint32(d.month()) << 21) | (quint32(d.day()) << 16)
        | (quint32(t.hour()) << 11) | (quint32(t.minute()) << 5) | quint32(t.second() / 2);
}

// ---- inspection ------------------------------------------------------------------

bool ZipTool::isFilePasswordProtectedAtPath(const QString& path)
{
    ZipError error;
    const std::shared_ptr<const ZipArchiveEntries> entries = ZipArchiveEntries::read(path, error);
    // An archive that cannot be read gets the same answer as one with nothing encrypted; the
    // reason in error is not passed on.
    if (!entries)
        return false;
    for (qint64 number = 0; number < entries->count(); ++number) {
        ZipEntryFacts facts;
        // Folders count here, unlike in isPasswordValidForArchiveAtPath, and an entry whose facts
        // cannot be read is skipped.
        if (ZipEntryFacts::read(entries->index(), number, facts) && facts.encrypted())
            return true;
    }
    return false;
}

// The first encrypted entry that is no folder and either has data or fails to read settles the
// answer; later entries are not tried, so true says nothing about one under another password.
// False with the error still clear means a wrong password, false with it set means that the
// password could not be judged.
bool ZipTool::isPasswordValidForArchiveAtPath(const QString& path, const QString& password, ZipError* error)
{
    // Cleared first, so that an error left from an earlier call is not taken for this one's.
    if (error)
        *error = ZipError();
    ZipError readError;
    const std::shared_ptr<const ZipArchiveEntries> entries = ZipArchiveEntries::read(path, readError);
    if (!entries) {
        if (error)
            *error = readError;
        return false;
    }
    const QByteArray key = password.toUtf8();
    ZipEntryDataReader reader(key);
    for (qint64 number = 0; number < entries->count(); ++number) {
        ZipEntryFacts facts;
        if (!ZipEntryFacts::read(entries->index(), number, facts) || !facts.encrypted()
            || entries->naming().kind(number) == EntryKind::Folder)
            continue;
        // An encrypted file entry (a link's text included), read to its end
        // so that its checksum or authentication code is checked. An empty
        // one has nothing to check but its header, so the test goes on to
        // the first entry with data.
        reader.open(entries->fd(), entries->index(), number);
        ZipEntryDataReader::Status status;
        const char* data = nullptr;
        size_t size = 0;
        // The data is not wanted here: the loop only drives the reader until it reports the end or
        // a fault.
        while ((status = reader.next(&data, &size)) == ZipEntryDataReader::Status::Data) {
        }
        if (status == ZipEntryDataReader::Status::End) {
            if (facts.record.uncompressedSize == 0)
                continue;
            return true;
        }
        const QString entry = entries->naming().name(number).path;
        // A fault settles the test for an empty entry too. The first two cases return; Damaged
        // leaves the switch, not the loop, for the code below it.
        switch (readFault(status, reader.cipher(), entries->fd(), entries->index(), number, key)) {
        case ReadFault::WrongPassword:
            return false; // no error
        case ReadFault::Unsupported:
            logLine(QStringLiteral("[ZipTool] %1: %2").arg(entry, reader.message()));
            if (error)
                *error = ZipError::zip(ZipToolErrorFailedOpenFileInZip, QStringLiteral("failed to open file in zip archive"));
            return false;
        case ReadFault::Damaged:
            break;
        }
        logLine(QStringLiteral("[ZipTool] %1 is damaged: %2").arg(entry, reader.message()));
        if (error) {
            *error = ZipError::zip(ZipToolErrorFileContentNotReadable,
                                   QStringLiteral("failed to read contents of file entry"));
            // Set after the assignment above, which replaces the whole error.
            error->damagedEntry = entry;
        }
        return false;
    }
    return true; // no encrypted file entry with data: any password opens the archive
}

// A failure shows only in the error. The result is then 0 if the archive cannot be read, just as
// for an archive without files, or the sum so far if an entry's facts cannot be read. A caller who
// needs a full total must pass an error and check it.
quint64 ZipTool::payloadSizeForArchiveAtPath(const QString& path, ZipError* error)
{
    if (error)
        *error = ZipError();
    ZipError readError;
    const std::shared_ptr<const ZipArchiveEntries> entries = ZipArchiveEntries::read(path, readError);
    if (!entries) {
        if (error)
            *error = readError;
        return 0;
    }
    // The central sizes of the files (a link's text is no payload); a sum
    // past what 64 bits hold stays at their largest value.
    quint64 total = 0;
    for (qint64 number = 0; number < entries->count(); ++number) {
        if (entries->naming().kind(number) != EntryKind::File)
            continue;
        ZipEntryFacts facts;
        if (!ZipEntryFacts::read(entries->index(), number, facts)) {
            if (error)
                *error = ZipError::zip(ZipToolErrorFileInfoNotLoadable,
                                       QStringLiteral("failed to retrieve info for file"));
            break;
        }
        const quint64 size = facts.record.uncompressedSize;
        // Compares the size with the room left, because total + size would already have wrapped by
        // the time it could be tested. With 10 left and a size of 20 the total becomes the
        // maximum; the room is then 0, and later sizes leave it there.
        total = size > std::numeric_limits<quint64>::max() - total ? std::numeric_limits<quint64>::max() : total + size;
    }
    return total;
}

// ---- convenience forms -----------------------------------------------------------

bool ZipTool::createZipFileAtPath(const QString& path, const QString& directoryPath)
{
    // The folder forms each fill in a default and call a longer form: no password, then no parent
    // folder kept, then a default progress handler.
    return createZipFileAtPath(path, directoryPath, QString());
}

// Pass the password as a QString. A bare char literal converts to bool before it converts to
// QString, and would pick the keepParentDirectory form instead.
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
    // The shorter folder forms all come through here, so the -1 and the true are shared by them
    // all.
    return createZipFileAtPath(path, directoryPath, keepParentDirectory, -1, password, true, progressHandler);
}

bool ZipTool::createZipFileAtPath(const QString& path, const QStringList& paths)
{
    // The list forms chain in the same way and end in the one that takes a progress handler.
    return createZipFileAtPath(path, paths, QString());
}

bool ZipTool::createZipFileAtPath(const QString& path, const QStringList& paths, const QString& password)
{
    return createZipFileAtPath(path, paths, password, ZipProgressHandler());
}

bool ZipTool::writeFile(const QString& path, const QString& password)
{
    // The QString() fills the fileName place, which this form does not let the caller choose; the
    // password moves to third.
    return writeFileAtPath(path, QString(), password);
}

bool ZipTool::writeFileAtPath(const QString& path, const QString& fileName, const QString& password)
{
    // writeFile comes through here as well, so both forms share the -1 and the true.
    return writeFileAtPath(path, fileName, -1, password, true);
}

bool ZipTool::writeData(const QByteArray& data, const QString& filename, const QString& password)
{
    return writeData(data, filename, -1, password, true);
}

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination)
{
    // The cast gives the null a type, so that the call picks the delegate overload.
    return unzipFileAtPath(path, destination, static_cast<ZipToolUnzipDelegate*>(nullptr));
}

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination, ZipToolUnzipDelegate* delegate)
{
    // The first true is preserveAttributes, the second overwrite. Both are bool and stand side by
    // side, so swapping them in any of these calls would compile without a warning.
    return unzipFileAtPath(path, destination, true, true, QString(), nullptr, delegate, UnzipProgressHandler(),
                           UnzipCompletionHandler());
}

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination, bool overwrite,
                              const QString& password, ZipError* error)
{
    // Only overwrite is the caller's choice here; preserveAttributes is fixed at true, and a
    // caller who wants it off must use a form that lists it.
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
    // Neither an error nor a delegate is handed on, so the caller has the return value and the two
    // handlers to go by.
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
    // The shorter unzip forms all end up here, so each of them runs with a nestedZipLevel of 0.
    return unzipFileAtPath(path, destination, preserveAttributes, overwrite, 0, password, error, delegate,
                           progressHandler, completionHandler);
}

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination, bool preserveAttributes,
                              bool overwrite, int nestedZipLevel, const QString& password, ZipError* error,
                              ZipToolUnzipDelegate* delegate, const UnzipProgressHandler& progressHandler,
                              const UnzipCompletionHandler& completionHandler)
{
    // The destination goes in twice: the form called takes one more path after overwrite, which
    // for callers of this form is the destination itself. That eleventh argument is also what
    // selects the other overload; without it this function would call itself.
    return unzipFileAtPath(path, destination, preserveAttributes, overwrite, destination, nestedZipLevel, password,
                           error, delegate, progressHandler, completionHandler);
}

} // namespace wisp
