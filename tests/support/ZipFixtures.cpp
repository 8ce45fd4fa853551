/*
 * Builds zip archives byte by byte, so that tests can make records no ordinary zip program would
 * write, and inspects what comes out of reading and extracting them. Fixture entries are turned
 * into local records, central records and an end record in memory, and then go to a file. From
 * there libarchive lists the archive, ZipTool extracts it as a restore does, or a command-line
 * tool unpacks it. Extracted folders are walked through raw POSIX calls and become sorted text
 * rows that a test can compare in one step. Nothing is shared between calls but the compiled
 * padding pattern.
 */
#include "support/ZipFixtures.h"

#include "util/ProcessorCount.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp::test {

namespace {

// Zip numbers are little-endian whatever the host's own order is: 0x0314 goes out as the bytes 14
// 03.
void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Works bit by bit without a table. The inner mask is all ones when the lowest bit is set and zero
// otherwise, so the polynomial is applied without a branch. Starting from all ones and inverting
// at the end is part of the zip CRC; empty data gives 0.
quint32 crc32Of(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// 2021-03-04 05:06:08 as MS-DOS time and date.
constexpr quint16 kDosTime = (5 << 11) | (6 << 5) | (8 / 2);
// The year counts from 1980 and takes the bits above month and day: 41 << 9, plus 3 << 5, plus 4,
// is 0x5264. The time above keeps seconds in steps of two, hence 8 / 2. Fixed values make the same
// entries give the same bytes on every run.
constexpr quint16 kDosDate = ((2021 - 1980) << 9) | (3 << 5) | 4;

// What a local and a central header both hold, from "version needed" to the
// extra field's length.
void putSharedHeaderFields(QByteArray& out, const FixtureEntry& e, const QByteArray& name, quint16 flag, quint32 crc,
                           quint16 extraLength)
{
    put16(out, 20);
    put16(out, flag);
    put16(out, e.method);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    // The size as it lies in the archive, then the size once unpacked. An entry with 20 bytes of
    // deflate data that inflate to 1000 records 20 and 1000; a stored entry records its own size
    // twice.
    put32(out, quint32(e.data.size()));
    put32(out, quint32((e.inflated.isEmpty() ? e.data : e.inflated).size()));
    put16(out, quint16(name.size()));
    put16(out, extraLength);
}

} // namespace

// Local records go straight into `out` while the central ones gather in `central`, since the
// directory has to follow the last local record. An entry with `pointsAt` set adds to the
// directory alone.
QByteArray buildZip(const QList<FixtureEntry>& entries, bool withCentralDirectory)
{
    QByteArray out;
    QByteArray central;
    QList<quint32> offsets;
    for (const FixtureEntry& e : entries) {
        quint32 crc = crc32Of(e.inflated.isEmpty() ? e.data : e.inflated);
        // The changed CRC goes into both headers, so they agree with each other and disagree with
        // the data.
        if (e.badCrc)
            crc ^= 0xdeadbeef;
        // Bit 11 marks the name as UTF-8, bit 0 the entry as encrypted.
        const quint16 flag = quint16((e.utf8Flag ? 0x0800 : 0) | (e.encryptedFlag ? 0x0001 : 0));
        quint32 offset = quint32(out.size());
        if (e.pointsAt >= 0) {
            // `pointsAt` has to name an earlier entry: an index not yet in `offsets` reads as 0,
            // the start of the archive. With entry 0 at offset 0 and a shift of 40, the record
            // points at byte 40.
            offset = offsets.value(e.pointsAt) + e.pointsAtShift;
        } else {
            // An optional tells an unset local name from one set to be empty, which is written as
            // an empty name.
            const QByteArray localName = e.localName.value_or(e.name);
            put32(out, 0x04034b50);
            putSharedHeaderFields(out, e, localName, flag, crc, quint16(e.localExtra.size()));
            out.append(localName);
            out.append(e.localExtra);
            out.append(e.data);
        }
        // Added for pointing entries too, so that an index into `offsets` stays an index into
        // `entries`.
        offsets.append(offset);

        put32(central, 0x02014b50);
        // A host given by the entry wins over its mode: host 3 gives 0x0314. Otherwise a mode
        // means UNIX (high byte 3) and no mode means MS-DOS (high byte 0).
        const quint16 madeBy = e.host >= 0 ? quint16(e.host << 8 | 0x14) : e.unixMode ? quint16(0x031E) : quint16(0x0014);
        put16(central, madeBy);
        putSharedHeaderFields(central, e, e.name, flag, crc, quint16(e.centralExtra.size()));
        // Comment length, disk number and internal attributes, all zero.
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // Without a mode, a name ending in a backslash is an MS-DOS folder too.
        const bool isFolder = e.name.endsWith('/') || S_ISDIR(e.unixMode) || (!e.unixMode && e.name.endsWith('\\'));
        // The UNIX mode fills the upper half and the MS-DOS folder bit sits in the lower one: a
        // folder with mode 040755 gives 0x41ED0010.
        put32(central, (e.unixMode << 16) | (isFolder ? 0x10 : 0));
        put32(central, offset);
        central.append(e.name);
        central.append(e.centralExtra);
    }
    if (!withCentralDirectory)
        return out;
    // Taken before the directory is appended, as this is where it will start.
    const quint32 centralOffset = quint32(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The entries on this disk and in the whole archive, the same for a single file. Both are
    // 16-bit and no zip64 record is written, so a list has to stay below 65536 entries.
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

bool writeZip(const QString& path, const QList<FixtureEntry>& entries, bool withCentralDirectory)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = buildZip(entries, withCentralDirectory);
    return f.write(bytes) == bytes.size();
}

QByteArray deflated(const QByteArray& data)
{
    // qCompress: a 4-byte size, then a zlib stream: a 2-byte header, the
    // deflate data and a 4-byte checksum.
    const QByteArray zlib = qCompress(data, 9);
    // Drops 4 + 2 bytes in front and 4 behind: of 30 bytes, the 20 from index 6 on remain.
    return zlib.mid(6, zlib.size() - 10);
}

void changeEndRecordCount(QByteArray& archive, int delta)
{
    const qsizetype end = archive.lastIndexOf(QByteArray("PK\x05\x06"));
    // 22 is the length of an end record without a comment. An archive with no complete record is
    // left as it was.
    if (end < 0 || end + 22 > archive.size())
        return;
    // The count for this disk and the total are moved together so they still agree. The sum wraps
    // at 16 bits: 0 with a delta of -1 becomes 65535.
    for (const int field : {8, 10}) {
        char* at = archive.data() + end + field;
        qToLittleEndian(quint16(qFromLittleEndian<quint16>(at) + delta), at);
    }
}

QByteArray unicodePathField(const QByteArray& stored, const QByteArray& name)
{
    QByteArray field;
    put16(field, 0x7075);
    // The length covers the version byte, the CRC and the name: 8 for a three-byte name. The CRC
    // is that of the stored name, by which a reader can tell whether the field still belongs to
    // it.
    put16(field, quint16(5 + name.size()));
    field.append('\x01'); // version
    put32(field, crc32Of(stored));
    field.append(name);
    return field;
}

QList<FixtureEntry> padded(QList<FixtureEntry> entries, int count)
{
    // Appended behind the given entries, so that their `pointsAt` indexes stay right.
    for (int i = 0; i < count; ++i)
        entries.append(FixtureEntry::file("pad/" + QByteArray::number(i), QByteArray::number(i)));
    return entries;
}

QStringList withoutPadding(QStringList rows)
{
    // Matches "pad" as a whole folder name: "pad/0 = 0" and "a/pad/" go, "padded/x" stays.
    static const QRegularExpression padding(QStringLiteral("(^|/)pad(/|$)"));
    rows.removeIf([](const QString& row) { return row.contains(padding); });
    return rows;
}

QList<ListedEntry> listZip(const QString& path)
{
    QList<ListedEntry> entries;
    struct archive* a = archive_read_new();
    // The seekable reader goes by the central directory, so the listing shows what the central
    // records say.
    archive_read_support_format_zip_seekable(a);
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK) {
        archive_read_free(a);
        return entries;
    }
    struct archive_entry* e = nullptr;
    int r;
    // An entry with a warning is still listed. Any other result ends the loop, and the entries
    // read until then are returned.
    while ((r = archive_read_next_header(a, &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        ListedEntry item;
        const char* name = archive_entry_pathname_utf8(e);
        // The UTF-8 form is null when the name cannot be converted; the raw name then stands in.
        item.name = QString::fromUtf8(name ? name : archive_entry_pathname(e));
        item.encrypted = archive_entry_is_encrypted(e);
        item.mode = archive_entry_mode(e);
        if (const char* link = archive_entry_symlink_utf8(e))
            item.symlink = QString::fromUtf8(link);
        item.size = archive_entry_size(e);
        entries.append(item);
    }
    archive_read_free(a);
    return entries;
}

QStringList zipNames(const QString& path)
{
    QStringList names;
    for (const ListedEntry& e : listZip(path))
        names << e.name;
    names.sort();
    return names;
}

bool extractAsRestore(const QString& zip, const QString& destination, const QString& password, ZipError* error,
                      int nested)
{
    return ZipTool::unzipFileAtPath(zip, destination, true, true, nested, password, error, nullptr, nullptr, nullptr);
}

bool zipFolder(const QString& zip, const QString& folder, bool keepParentDirectory, const QString& password,
               bool oneLane)
{
    bool written = false;
    const auto write = [&] {
        written = ZipTool::createZipFileAtPath(zip, folder, keepParentDirectory, -1, password, true, {});
    };
    // On one lane there are two ways to fail: `write` could not be run on one processor, or it ran
    // and `written` stayed false.
    if (!oneLane)
        write();
    else if (!runOnOneProcessor(write))
        return false;
    return written;
}

Extracted extractTree(const QString& zip, const QString& destination, const QString& password)
{
    Extracted out;
    out.destination = destination;
    // Keeps the extraction's output out of the test log. GoogleTest allows one capture of stdout
    // at a time, so a caller must not have its own open.
    testing::internal::CaptureStdout();
    out.ok = extractAsRestore(zip, destination, password, &out.error);
    testing::internal::GetCapturedStdout();
    out.tree = withoutPadding(byteTree(QFile::encodeName(destination)));
    return out;
}

void expectOnAnyNumberOfLanes(const QString& zip, const std::function<void(const Extracted&, const char* lanes)>& check,
                              const QString& password)
{
    const QString dir = TestEnvironment::makeTempDir();
    Extracted one;
    // ASSERT_TRUE leaves just this function, so a test goes on after it fails, without `check`
    // having run. Each run has its own destination, so the second does not meet the files of the
    // first.
    ASSERT_TRUE(runOnOneProcessor([&] { one = extractTree(zip, dir + "/one", password); }));
    check(one, "one lane");
    if (usableProcessorCount() > 1)
        check(extractTree(zip, dir + "/many", password), "many lanes");
}

QString shownName(const QByteArray& name)
{
    QString text;
    // Decided for the whole name: one invalid byte makes all of it read as Latin-1, one character
    // per byte, so "caf\xe9" shows as "caf<e9>".
    const bool utf8 = name.isValidUtf8();
    for (const QChar c : utf8 ? QString::fromUtf8(name) : QString::fromLatin1(name)) {
        if (c.unicode() < 0x20 || (!utf8 && c.unicode() >= 0x80))
            text += QStringLiteral("<%1>").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else if (utf8 && c.category() == QChar::Mark_NonSpacing)
            text += QStringLiteral("<U+%1>").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
        else
            text += c;
    }
    return text;
}

bool writeBytes(const QByteArray& path, const QByteArray& contents)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // One write has to take everything; a short one counts as failure.
    const bool written = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    // Closing comes first in the condition, so the descriptor is released after a failed write
    // too.
    return ::close(fd) == 0 && written;
}

// A file that cannot be opened reads like an empty one.
QByteArray readBytes(const QByteArray& path)
{
    QByteArray contents;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return contents;
    char block[4096];
    ssize_t n;
    while ((n = ::read(fd, block, sizeof block)) > 0)
        contents.append(block, n);
    ::close(fd);
    return contents;
}

void walkTree(const QByteArray& folder, bool followLinks, const std::function<void(const TreeItem&)>& visit)
{
    // A lambda cannot name itself, so it is handed in as `self`. Each level keeps its folder open
    // until everything below it is visited.
    const auto walk = [&](const auto& self, const QByteArray& at, const QByteArray& relative) -> void {
        DIR* dir = ::opendir(at.constData());
        if (!dir)
            return;
        while (const struct dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            TreeItem item;
            item.path = at + '/' + name;
            item.relative = relative.isEmpty() ? name : relative + '/' + name;
            // Asked of the folder, not by the whole path: a deep tree costs no more per item.
            if (::fstatat(::dirfd(dir), name.constData(), &item.status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // Reached with `followLinks` off: otherwise the status is that of the link's target,
            // and a link leading nowhere has already been left out.
            if (S_ISLNK(item.status.st_mode)) {
                QByteArray text(PATH_MAX, Qt::Uninitialized); // not on the stack: the walk goes as deep as the tree
                const ssize_t n = ::readlinkat(::dirfd(dir), name.constData(), text.data(), size_t(text.size()));
                // readlinkat adds no terminator, so the text is cut to the length returned; a
                // failure (-1) gives an empty text.
                item.linkText = text.left(int(std::max<ssize_t>(n, 0)));
            }
            visit(item);
            if (S_ISDIR(item.status.st_mode))
                self(self, item.path, item.relative);
        }
        ::closedir(dir);
    };
    walk(walk, folder, {});
}

QStringList byteTree(const QByteArray& folder)
{
    QStringList rows;
    walkTree(folder, false, [&](const TreeItem& item) {
        const QString name = shownName(item.relative);
        if (S_ISLNK(item.status.st_mode))
            rows << name + "@ " + shownName(item.linkText);
        else if (S_ISDIR(item.status.st_mode))
            rows << name + "/";
        else
            rows << name + " = " + shownName(readBytes(item.path));
    });
    // readdir gives no fixed order.
    rows.sort();
    return rows;
}

bool hasTool(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

ToolRun runTool(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    // The tools write names in the locale's character set: UTF-8, as the
    // names they are compared with, wherever the tests run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(budgetMs(10000)))
        return run;
    // A tool that asks a question on its input meets the end of file instead of waiting for an
    // answer.
    process.closeWriteChannel();
    process.waitForFinished(budgetMs(120000));
    run.output = process.readAll();
    // A crashed tool gives -1, as one that did not start does.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

ToolRun extractWithTool(const QString& program, const QString& archive, const QString& out, const QString& password)
{
    QStringList arguments;
    if (program == QLatin1String("unzip")) {
        arguments = {"-q", "-o", "-^"};
        if (!password.isEmpty())
            arguments << "-P" << password;
        arguments << archive << "-d" << out;
    } else {
        // 7z takes the values joined to their options, where unzip takes them as separate
        // arguments. Every program name but "unzip" lands here.
        arguments = {"x", "-y", "-p" + password, "-o" + out, archive};
    }
    return runTool(program, arguments);
}

quint32 zipChecksum(const QByteArray& data) { return crc32Of(data); }

Headers headersOf(const QByteArray& bytes, const QByteArray& name)
{
    const auto le16 = [&](qsizetype at) { return qsizetype(qFromLittleEndian<quint16>(bytes.constData() + at)); };
    const auto le32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    // Byte 16 of the end record, which has to be the last 22 bytes, tells where the directory
    // starts. Each step skips the fixed 46 bytes and the name, extra field and comment: a
    // five-byte name alone moves on by 51. The walk stops at the first other signature, and of two
    // equal names the first is found.
    for (qsizetype at = qsizetype(le32(bytes.size() - 22 + 16)); at + 46 <= bytes.size() && le32(at) == 0x02014b50u;
         at += 46 + le16(at + 28) + le16(at + 30) + le16(at + 32)) {
        if (bytes.mid(at + 46, le16(at + 28)) == name)
            return {at, qsizetype(le32(at + 42))};
    }
    return {};
}

} // namespace wisp::test
