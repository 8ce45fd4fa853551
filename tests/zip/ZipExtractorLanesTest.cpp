// label: engine
#include "util/ProcessorCount.h"
#include "zip/ZipArchiveEntries.h"
#include "zip/ZipCentralDirectory.h"
#include "zip/ZipLanePlan.h"
#include "zip/ZipTool.h"

#include "support/HostileZipCases.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QUuid>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <numeric>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// What an extraction gave: its result, its error code and the tree (links
// with their text, files with their contents' hash).
struct Outcome {
    bool ok = false;
    int code = 0;
    QStringList tree;
};

Outcome extractTo(const QString& zip, const QString& dest, bool durably)
{
    Outcome outcome;
    ZipError error;
    testing::internal::CaptureStdout();
    outcome.ok = durably ? ZipTool::unzipFileAtPathDurably(zip, dest, QString(), &error, nullptr)
                         : extractAsRestore(zip, dest, QString(), &error);
    testing::internal::GetCapturedStdout();
    outcome.code = error.code;
    for (QString row : treeFingerprint(dest)) {
        if (row.contains(" -> "))
            row = row.left(row.indexOf(" -> ")) + " -> " + linkText(dest + "/" + row.left(row.indexOf(" -> ")));
        outcome.tree << row;
    }
    return outcome;
}

// An extraction as a restore makes it, with a password: its result, its code
// and the names it left.
Outcome extractWithPassword(const QString& zip, const QString& dest, const QString& password)
{
    Outcome outcome;
    ZipError error;
    testing::internal::CaptureStdout();
    outcome.ok = extractAsRestore(zip, dest, password, &error);
    testing::internal::GetCapturedStdout();
    outcome.code = error.code;
    outcome.tree = listTree(dest);
    return outcome;
}

// Runs `work` with this thread held to one processor: extractions started
// meanwhile run on one lane.
Outcome onOneProcessor(const std::function<Outcome()>& work)
{
    Outcome outcome;
    EXPECT_TRUE(runOnOneProcessor([&] { outcome = work(); }));
    return outcome;
}

// Entries behind each archive's own: enough for every lane to get some.
constexpr int kPadding = 40;

// The archive's bytes with an archive comment after its end record.
QByteArray withComment(QByteArray bytes)
{
    const QByteArray comment = "made elsewhere";
    bytes[bytes.size() - 2] = char(comment.size());
    return bytes + comment;
}

// The archive's bytes with its first central record listed twice (two
// records, one entry).
QByteArray withFirstRecordTwice(const QList<FixtureEntry>& entries)
{
    QByteArray bytes = buildZip(entries);
    const qsizetype end = bytes.size() - 22;
    const auto at32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    const qsizetype directory = qsizetype(at32(end + 16));
    const qsizetype recordSize = 46 + qFromLittleEndian<quint16>(bytes.constData() + directory + 28);
    const QByteArray record = bytes.mid(directory, recordSize);
    QByteArray tail = bytes.mid(end);
    const quint16 count = quint16(entries.size() + 1);
    qToLittleEndian(count, tail.data() + 8);
    qToLittleEndian(count, tail.data() + 10);
    qToLittleEndian(quint32(at32(end + 12) + recordSize), tail.data() + 12);
    return bytes.left(end) + record + tail;
}

struct ArchiveCase {
    QString label;
    QByteArray bytes;
};

// Archives whose entries are at odds with each other in every way a name
// can be: the same path written by different bytes, a nameless entry
// written under the number a named one has, links and files of one name; and
// archives a plan cannot vouch for.
QList<ArchiveCase> archivesAtOdds()
{
    using E = FixtureEntry;
    QList<ArchiveCase> cases;
    for (const HostileCase& c : hostileCases()) {
        QByteArray bytes = buildZip(padded(c.entries, kPadding), c.centralDirectory);
        if (c.damage)
            c.damage(bytes);
        cases.append({QString::fromLatin1(c.label), bytes});
    }
    const QList<std::pair<const char*, QList<E>>> odd = {
        {"one-name-two-encodings", {E::file("caf\xC3\xA9.txt", "utf-8"), {"caf\x82.txt", "cp437", 0100644, false}}},
        {"a-number-and-a-nameless-entry",
         {E::file("3", "named"), E::file("a", "a"), E::file("b", "b"), E::file("../..", "by number")}},
        {"backslash-and-slash", {E::file("d/x.txt", "one"), E::file("d\\x.txt", "two")}},
        {"dot-segments", {E::file("y.txt", "one"), E::file("./q/../y.txt", "two")}},
        {"link-then-file", {E::link("x", "pad/0"), E::file("x", "file")}},
        {"file-then-link", {E::file("x", "file"), E::link("x", "pad/0")}},
        {"link-then-folder", {E::link("x", "pad/0"), E::folder("x/"), E::file("x/in.txt", "in")}},
        {"link-then-link", {E::link("x", "pad/0"), E::link("x", "pad/1")}},
        {"second-name-field", {{"n.txt", "n", 0100644, true, false, false, 0, QByteArray("\x75\x70\x01\x00\x01", 5)}}},
    };
    for (const auto& [label, entries] : odd) {
        const QByteArray bytes = buildZip(padded(entries, kPadding));
        cases.append({QString::fromLatin1(label), bytes});
        cases.append({QString::fromLatin1(label) + " (with a comment)", withComment(bytes)});
    }
    cases.append({"a-record-twice", withFirstRecordTwice(padded({E::file("first.txt", "1")}, kPadding))});
    // The local header says "d/x.txt", the central record "d\\x.txt" (made on UNIX).
    QByteArray slashInLocalName =
        buildZip(padded({E::file("d\\x.txt", "first"), E::file("d/x.txt", "second")}, kPadding));
    slashInLocalName[31] = '/';
    cases.append({"slash-in-the-local-name-only", slashInLocalName});
    return cases;
}

} // namespace

// Lanes change nothing in what an extraction gives: every archive extracts on
// many lanes exactly as on one (same result; same tree when it succeeds),
// whether its entry list is shared out by a plan or read whole by every lane,
// and whether its files are readied for a flush as it goes, on the test
// folder's disk or in memory (a file system without a journal).
TEST(ZipExtractorLanes, ManyLanesGiveWhatOneLaneGives)
{
    if (usableProcessorCount() < 2)
        GTEST_SKIP() << "one processor: every extraction runs on one lane";
    struct Mode {
        const char* label;
        bool durably;
        bool inMemory; // the destination on a memory file system
    };
    QList<Mode> modes = {{"", false, false}, {" (durably)", true, false}};
    const QString memory = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QString();
    if (!memory.isEmpty() && QFileInfo(memory).isWritable())
        modes.append({" (durably, in memory)", true, true});
    for (const ArchiveCase& c : archivesAtOdds()) {
        const QString dir = TestEnvironment::makeTempDir();
        ASSERT_TRUE(writeFile(dir + "/a.zip", c.bytes));
        for (const Mode& mode : modes) {
            const QString base =
                mode.inMemory ? QDir(memory).filePath("wisp-lanes-" + QUuid::createUuid().toString(QUuid::Id128)) : dir;
            ASSERT_TRUE(QDir().mkpath(base));
            const Outcome one = onOneProcessor([&] { return extractTo(dir + "/a.zip", base + "/one", mode.durably); });
            const Outcome many = extractTo(dir + "/a.zip", base + "/many", mode.durably);
            const std::string label = c.label.toStdString() + mode.label;
            EXPECT_EQ(many.ok, one.ok) << label;
            EXPECT_EQ(many.code == -7, one.code == -7) << label;
            if (one.ok && many.ok) {
                EXPECT_EQ(many.tree, one.tree) << label;
            }
            QDir(base + "/one").removeRecursively();
            QDir(base + "/many").removeRecursively();
            if (mode.inMemory)
                QDir(base).removeRecursively();
        }
    }
}

// A later entry of a link's name wins, as every later duplicate does: a file
// or folder after a link replaces it, a link after a file replaces the file.
TEST(ZipExtractorLanes, ALaterEntryOfALinksNameWins)
{
    using E = FixtureEntry;
    struct Case {
        const char* label;
        QList<E> entries;
        QString x; // what "x" is afterwards
    };
    const QList<Case> cases = {
        {"link-then-file", {E::link("x", "pad/0"), E::file("x", "file")}, "file: file"},
        {"link-then-folder", {E::link("x", "pad/0"), E::folder("x/"), E::file("x/in.txt", "in")}, "folder"},
        {"file-then-link", {E::file("x", "file"), E::link("x", "pad/0")}, "link: pad/0"},
        {"link-then-link", {E::link("x", "pad/0"), E::link("x", "pad/1")}, "link: pad/1"},
    };
    const auto whatIsX = [](const QString& dest) -> QString {
        struct stat st;
        const QByteArray path = QFile::encodeName(dest + "/x");
        if (::lstat(path.constData(), &st) != 0)
            return "missing";
        if (S_ISLNK(st.st_mode))
            return "link: " + linkText(dest + "/x");
        if (S_ISDIR(st.st_mode))
            return "folder";
        QFile file(dest + "/x");
        file.open(QIODevice::ReadOnly);
        return "file: " + QString::fromUtf8(file.readAll());
    };
    for (const Case& c : cases) {
        for (const bool lanes : {false, true}) {
            const QString dir = TestEnvironment::makeTempDir();
            ASSERT_TRUE(writeZip(dir + "/a.zip", padded(c.entries, kPadding)));
            const Outcome outcome = lanes ? extractTo(dir + "/a.zip", dir + "/out", false)
                                          : onOneProcessor([&] { return extractTo(dir + "/a.zip", dir + "/out", false); });
            const std::string label = std::string(c.label) + (lanes ? " (lanes)" : " (one lane)");
            EXPECT_TRUE(outcome.ok) << label;
            EXPECT_EQ(whatIsX(dir + "/out"), c.x) << label;
        }
    }
}

// The plan gives every entry of an archive to one lane. The entry list is
// read once for it, as unzip reads it: a local header naming its entry
// otherwise, a comment, a second name field, bytes before or after the
// archive do not stop it; two records of one entry, or no central directory,
// do.
TEST(ZipExtractorLanes, ThePlanSharesOutEveryEntryOnce)
{
    const QString dir = TestEnvironment::makeTempDir();
    for (int i = 0; i < 50; ++i)
        writeFile(dir + QStringLiteral("/project/d%1/f%2.txt").arg(i % 5).arg(i), QByteArray(i * 100, 'x'));
    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/made.zip", dir + "/project", true, QString()));
    ZipError error;
    const auto made = zipsupport::ZipArchiveEntries::read(dir + "/made.zip", error);
    ASSERT_TRUE(made);
    const zipsupport::ZipLanePlan plan(made, 3);
    const qint64 count = listZip(dir + "/made.zip").size();
    EXPECT_EQ(plan.entryCount(), count);
    QList<qint64> numbers;
    for (int lane = 0; lane < 3; ++lane)
        for (const quint32 n : plan.laneEntries(lane))
            numbers << qint64(n);
    std::sort(numbers.begin(), numbers.end());
    QList<qint64> expected(count);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(numbers, expected);

    using E = FixtureEntry;
    const QList<E> entries = padded({E::file("n.txt", "n")}, kPadding);
    QList<E> secondName = entries;
    secondName[0].localExtra = QByteArray("\x75\x70\x01\x00\x01", 5);
    QByteArray truncated = buildZip(entries);
    truncated.chop(100);
    QByteArray otherLocalName = buildZip(entries);
    otherLocalName[30] = 'm'; // the first local header's name: "m.txt", its central record's "n.txt"
    using Outcome = zipsupport::ZipEntryIndex::Outcome;
    const struct {
        ArchiveCase archive;
        Outcome outcome;
    } cases[] = {
        {{"a local header naming its entry otherwise", otherLocalName}, Outcome::Read},
        {{"comment", withComment(buildZip(entries))}, Outcome::Read},
        {{"a second name field", buildZip(secondName)}, Outcome::Read},
        {{"bytes before", QByteArray(100, '#') + buildZip(entries)}, Outcome::Read},
        {{"bytes after", buildZip(entries) + QByteArray(100, '#')}, Outcome::Read},
        {{"a record twice", withFirstRecordTwice(entries)}, Outcome::Damaged},
        {{"no central directory", buildZip(entries, false)}, Outcome::NotAnArchive},
        {{"truncated", truncated}, Outcome::NotAnArchive},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(dir + "/case.zip", c.archive.bytes));
        zipsupport::ZipEntryIndex index;
        EXPECT_EQ(index.read(dir + "/case.zip"), c.outcome) << c.archive.label.toStdString();
        if (c.outcome == Outcome::Read) {
            EXPECT_EQ(index.entryCount(), entries.size()) << c.archive.label.toStdString();
        }
    }
}

// The same archives with enough ordinary entries behind them to be extracted
// on several lanes: links are still refused, nothing outside is touched, and
// an archive that extracts gives the same tree. (Which error a lane meets
// first may differ when two entries are at odds, so only link refusals are
// checked by code.)
TEST(ZipExtractorLanes, HostileArchivesStayInsideTheDestination)
{
    for (HostileCase c : hostileCases()) {
        c.entries = padded(c.entries, kPadding);
        const HostileSandbox box = HostileSandbox::make(c);
        ASSERT_FALSE(box.zip.isEmpty());

        ZipError error;
        testing::internal::CaptureStdout();
        const bool ok = extractAsRestore(box.zip, box.destination, QString(), &error);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok) << c.label;
        EXPECT_EQ(error.code == -7, c.code == -7) << c.label << ": " << qPrintable(error.description);
        if (ok) {
            QStringList tree = listTree(box.destination);
            tree.removeIf([](const QString& row) { return row.startsWith("pad/"); });
            EXPECT_EQ(tree, c.tree) << c.label;
        }
        EXPECT_EQ(box.treeOutsideDestination(), box.before) << c.label;
    }
}

// A large archive: every entry arrives once, entries with the same name keep
// their archive order (the later one wins), progress counts up to the total
// one report at a time, and the work is spread over more than one thread.
TEST(ZipExtractorLanes, LargeArchivesAreSpreadOverThreadsAndComeOutWhole)
{
    const QString dir = TestEnvironment::makeTempDir();
    QList<FixtureEntry> entries;
    for (int i = 0; i < 300; ++i)
        entries.append(FixtureEntry::file("src/" + QByteArray::number(i % 7) + "/f" + QByteArray::number(i) + ".txt",
                                          QByteArray(i * 37 % 5000, char('a' + i % 26))));
    entries.append(FixtureEntry::file("dup.txt", "first"));
    entries.append(FixtureEntry::link("src/link", "0"));
    entries.append(FixtureEntry::file("dup.txt", "second"));
    ASSERT_TRUE(writeZip(dir + "/big.zip", entries));

    std::mutex mutex;
    QList<qint64> reported;
    QSet<std::thread::id> threads;
    qint64 lastTotal = 0;
    const UnzipProgressHandler progress = [&](const QString&, const ZipEntryInfo&, qint64 i, qint64 total) {
        std::lock_guard lock(mutex);
        reported << i;
        threads.insert(std::this_thread::get_id());
        lastTotal = total;
    };
    ZipError error;
    ASSERT_TRUE(ZipTool::unzipFileAtPath(dir + "/big.zip", dir + "/out", true, true, 0, QString(), &error, nullptr,
                                         progress, nullptr));
    QList<qint64> expected(entries.size());
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(lastTotal, entries.size());
    if (usableProcessorCount() > 1) {
        EXPECT_GT(threads.size(), 1);
    }
    for (int i = 0; i < 300; ++i) {
        QFile file(dir + QStringLiteral("/out/src/%1/f%2.txt").arg(i % 7).arg(i));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << i;
        EXPECT_EQ(file.readAll(), QByteArray(i * 37 % 5000, char('a' + i % 26))) << i;
    }
    QFile dup(dir + "/out/dup.txt");
    ASSERT_TRUE(dup.open(QIODevice::ReadOnly));
    EXPECT_EQ(dup.readAll(), "second");
    EXPECT_EQ(linkText(dir + "/out/src/link"), "0");
}

// An archive written by the library with the encryption named (its AES-128
// and AES-256 are what other tools write too).
bool writeEncryptedWithLibrary(const QString& path, const QString& folder, const char* encryption)
{
    struct archive* a = archive_write_new();
    bool ok = archive_write_set_format_zip(a) == ARCHIVE_OK
        && archive_write_set_format_option(a, "zip", "encryption", encryption) == ARCHIVE_OK
        && archive_write_set_passphrase(a, "pw") == ARCHIVE_OK
        && archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const QString& name : listTree(folder)) {
        if (!ok)
            break;
        QFile file(folder + "/" + name);
        if (!file.open(QIODevice::ReadOnly))
            continue; // a folder
        const QByteArray data = file.readAll();
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, data.size());
        ok = archive_write_header(a, entry) == ARCHIVE_OK
            && (data.isEmpty() || archive_write_data(a, data.constData(), size_t(data.size())) == data.size());
        archive_entry_free(entry);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Encrypted archives on lanes, each lane decrypting its own entries: the right
// password gives the tree, a wrong one fails and leaves nothing behind, and
// damage anywhere in an entry's data or its authentication code fails the
// extraction and leaves no partial file, exactly as on one lane.
TEST(ZipExtractorLanes, EncryptedArchives)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString project = dir + "/project";
    QByteArray noise(300 * 1024 + 7, '\0'); // incompressible, not a whole number of cipher blocks
    quint32 seed = 12345;
    for (char& c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    ASSERT_TRUE(writeFile(project + "/big.bin", noise));
    ASSERT_TRUE(writeFile(project + "/empty.txt", QByteArray()));
    ASSERT_TRUE(writeFile(project + "/tiny.txt", "tiny"));
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(writeFile(project + QStringLiteral("/src/f%1.txt").arg(i), QByteArray(20000 + i, char('a' + i % 26))));
    }

    struct Made {
        const char* label;
        std::function<bool(const QString&)> write;
    };
    const QList<Made> archives = {
        {"AES-256, deflated",
         [&](const QString& path) { return ZipTool::createZipFileAtPath(path, project, false, QStringLiteral("pw")); }},
        {"AES-256, stored",
         [&](const QString& path) {
             return ZipTool::createZipFileAtPath(path, project, false, 0, QStringLiteral("pw"), true, {});
         }},
        {"AES-128, by the library", [&](const QString& path) { return writeEncryptedWithLibrary(path, project, "aes128"); }},
    };
    const QStringList expected = treeFingerprint(project);
    for (const Made& made : archives) {
        SCOPED_TRACE(made.label);
        const QString zip = dir + "/a.zip";
        QFile::remove(zip);
        ASSERT_TRUE(made.write(zip));

        // Every file entry with data is WinZip AES; find big.bin's data.
        zipsupport::ZipEntryIndex index;
        ASSERT_EQ(index.read(zip), zipsupport::ZipEntryIndex::Outcome::Read);
        qint64 bigStart = -1, bigEnd = -1;
        for (qint64 n = 0; n < index.entryCount(); ++n) {
            zipsupport::CentralRecordView record;
            quint64 dataOffset = 0;
            ASSERT_TRUE(index.storedEntry(n, record, dataOffset));
            EXPECT_TRUE(record.method == 99 || record.uncompressedSize == 0) << n;
            if (record.uncompressedSize == quint64(noise.size())) {
                bigStart = qint64(dataOffset);
                bigEnd = qint64(dataOffset + record.compressedSize);
            }
        }
        ASSERT_GT(bigStart, 0);
        const QByteArray bytes = readFile(zip);

        const qsizetype bigRecord = headersOf(bytes, "big.bin").central;
        ASSERT_GT(bigRecord, 0);

        struct Try {
            const char* label;
            QString password;
            std::function<void(QByteArray&)> damage; // none: the archive as written
            bool extracts;
        };
        const auto flip = [](qint64 at) { return [at](QByteArray& b) { b[at] = char(b[at] ^ 0x10); }; };
        const QList<Try> tries = {
            {"right password", QStringLiteral("pw"), {}, true},
            {"wrong password", QStringLiteral("nope"), {}, false},
            {"damaged data", QStringLiteral("pw"), flip((bigStart + bigEnd) / 2), false},
            {"damaged code", QStringLiteral("pw"), flip(bigEnd - 1), false},
            // A size the directory states otherwise than the local header:
            // the archive is damaged, on lanes as on one, whatever the data.
            {"understated size", QStringLiteral("pw"),
             [&](QByteArray& b) { qToLittleEndian(quint32(noise.size() - 1), b.data() + bigRecord + 24); }, false},
        };
        for (const Try& t : tries) {
            SCOPED_TRACE(t.label);
            QByteArray damaged = bytes;
            if (t.damage)
                t.damage(damaged);
            const QString path = dir + "/tried.zip";
            ASSERT_TRUE(writeFile(path, damaged));
            const Outcome many = extractWithPassword(path, dir + "/many", t.password);
            const Outcome one = onOneProcessor([&] { return extractWithPassword(path, dir + "/one", t.password); });
            EXPECT_EQ(many.ok, t.extracts);
            EXPECT_EQ(many.ok, one.ok);
            EXPECT_EQ(many.code, one.code);
            if (many.ok) {
                EXPECT_EQ(treeFingerprint(dir + "/many"), expected);
            }
            if (t.password != "pw") // nothing with contents: the empty file is not encrypted
                for (const QString& item : many.tree) {
                    EXPECT_TRUE(item.endsWith('/') || item == "empty.txt") << item.toStdString();
                }
            if (!many.ok) {
                EXPECT_FALSE(many.tree.contains("big.bin")) << "a partial file was left";
            }
            QDir(dir + "/many").removeRecursively();
            QDir(dir + "/one").removeRecursively();
        }
    }
}

// An entry whose local header states its CRC or sizes otherwise than the
// central directory (damage a data descriptor hides from other tools, or an
// entry without one) gives one outcome on any number of processors: a local
// header stating a value otherwise is damage, the data is held to the central
// directory's values, and the data descriptor is never read.
TEST(ZipExtractorLanes, HeadersAtOddsGiveOneOutcomeOnAnyNumberOfLanes)
{
    if (usableProcessorCount() < 2)
        GTEST_SKIP() << "one processor: every extraction runs on one lane";
    const QString dir = TestEnvironment::makeTempDir();
    const QString project = dir + "/project";
    QByteArray text;
    for (int i = 0; text.size() < 90000; ++i)
        text += "line " + QByteArray::number(i * 7919 % 10007) + " of the entry the damage is in\n";
    ASSERT_TRUE(writeFile(project + "/target.txt", text));
    for (int i = 0; i < 33; ++i) {
        ASSERT_TRUE(writeFile(project + QStringLiteral("/src/f%1.txt").arg(i), QByteArray(3000 + i, char('a' + i % 26))));
    }
    const QStringList expected = treeFingerprint(project);

    struct Made {
        const char* label;
        QString password;
        int level;
    };
    const QList<Made> archives = {
        {"plain", QString(), -1},
        {"AES", QStringLiteral("pw"), -1},
        {"AES, stored", QStringLiteral("pw"), 0},
    };
    using Damage = std::function<void(QByteArray&, const Headers&)>;
    const auto at32 = [](const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    const auto set32 = [](QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    // The local header's CRC (offset 14), compressed (18) and uncompressed
    // size (22) set from the central record's (16, 20, 24), changed by `delta`.
    const auto localFromCentral = [&](int field, qint64 delta) -> Damage {
        return [=](QByteArray& b, const Headers& h) {
            set32(b, h.local + 14 + 4 * field, quint32(at32(b, h.central + 16 + 4 * field) + delta));
        };
    };
    // The central record's CRC or size changed by `delta`, the local header
    // stating none (as ours state no CRC or compressed size).
    const auto directoryOnly = [&](int field, qint64 delta) -> Damage {
        return [=](QByteArray& b, const Headers& h) {
            set32(b, h.local + 14 + 4 * field, 0);
            set32(b, h.central + 16 + 4 * field, quint32(at32(b, h.central + 16 + 4 * field) + delta));
        };
    };
    // The data descriptor's CRC (after its signature) or compressed size
    // changed by one.
    const auto descriptor = [&](int field) -> Damage {
        return [=](QByteArray& b, const Headers& h) {
            const auto le16 = [&](qsizetype at) { return qsizetype(qFromLittleEndian<quint16>(b.constData() + at)); };
            const qsizetype at = h.local + 30 + le16(h.local + 26) + le16(h.local + 28) + at32(b, h.central + 20);
            ASSERT_EQ(at32(b, at), 0x08074b50u) << "no data descriptor after the entry";
            set32(b, at + 4 + 4 * field, at32(b, at + 4 + 4 * field) + 1);
        };
    };
    // The local WinZip AES field naming AES-128 where the directory's names AES-256.
    const Damage localStrength = [](QByteArray& b, const Headers& h) {
        const auto le16 = [&](qsizetype at) { return qsizetype(qFromLittleEndian<quint16>(b.constData() + at)); };
        const qsizetype end = h.local + 30 + le16(h.local + 26) + le16(h.local + 28);
        for (qsizetype at = h.local + 30 + le16(h.local + 26); at + 4 <= end; at += 4 + le16(at + 2))
            if (le16(at) == 0x9901)
                b[at + 4 + 4] = 1;
    };
    struct Try {
        const char* label;
        std::vector<Damage> damage;
        bool extracts;
        bool encryptedOnly = false;
        bool descriptorOnly = false;
    };
    const QList<Try> tries = {
        {"local header as the directory", {localFromCentral(0, 0), localFromCentral(1, 0), localFromCentral(2, 0)}, true},
        {"local CRC", {localFromCentral(0, 0x5a5a)}, false},
        {"local compressed size short", {localFromCentral(1, -16)}, false},
        {"local compressed size long", {localFromCentral(1, 16)}, false},
        {"local size", {localFromCentral(2, 1)}, false},
        {"directory CRC, none stated locally", {directoryOnly(0, 1)}, false},
        {"directory compressed size short, none stated locally", {directoryOnly(1, -16)}, false},
        {"directory compressed size long, none stated locally", {directoryOnly(1, 16)}, false},
        {"directory size, none stated locally", {directoryOnly(2, 1)}, false},
        // A local extra field says nothing: the directory's strength is read.
        {"local AES strength", {localStrength}, true, true},
        // Nobody reading by the central directory looks at the descriptor.
        {"descriptor CRC", {descriptor(0)}, true, false, true},
        {"descriptor compressed size", {descriptor(1)}, true, false, true},
    };
    for (const Made& made : archives) {
        const QString zip = dir + "/made.zip";
        QFile::remove(zip);
        ASSERT_TRUE(ZipTool::createZipFileAtPath(zip, project, false, made.level, made.password, true, {}));
        const QByteArray written = readFile(zip);
        const Headers target = headersOf(written, "target.txt");
        ASSERT_GT(target.local, -1);
        ASSERT_TRUE(qFromLittleEndian<quint16>(written.constData() + target.central + 8) & 0x0008)
            << "the writer no longer uses a data descriptor";
        // The same entry without a data descriptor: its flag cleared in both
        // headers, its CRC and sizes in the local header.
        QByteArray withoutDescriptor = written;
        for (const qsizetype flags : {target.local + 6, target.central + 8})
            withoutDescriptor[flags] = char(withoutDescriptor[flags] & ~0x08);
        for (int field = 0; field < 3; ++field)
            localFromCentral(field, 0)(withoutDescriptor, target);

        for (const auto& [form, bytes] : {std::pair{"data descriptor", written}, std::pair{"none", withoutDescriptor}}) {
            for (const Try& t : tries) {
                if ((t.encryptedOnly && made.password.isEmpty()) || (t.descriptorOnly && bytes != written))
                    continue;
                const std::string label = std::string(made.label) + ", " + form + ": " + t.label;
                QByteArray damaged = bytes;
                for (const Damage& d : t.damage)
                    d(damaged, target);
                const QString path = dir + "/tried.zip";
                ASSERT_TRUE(writeFile(path, damaged));
                const Outcome many = extractWithPassword(path, dir + "/many", made.password);
                const Outcome one =
                    onOneProcessor([&] { return extractWithPassword(path, dir + "/one", made.password); });
                EXPECT_EQ(many.ok, t.extracts) << label;
                EXPECT_EQ(one.ok, many.ok) << label;
                EXPECT_EQ(one.code, many.code) << label;
                if (many.ok) {
                    EXPECT_EQ(treeFingerprint(dir + "/many"), expected) << label;
                }
                QDir(dir + "/many").removeRecursively();
                QDir(dir + "/one").removeRecursively();
            }
        }
    }
}
