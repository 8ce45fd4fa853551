// label: one_authority
// The central directory is the one authority on an archive's entries. A local
// header that states an entry otherwise than its record, entries whose bytes
// overlap and a record whose data runs past the data make the archive damaged,
// naming the entry, before anything is written (judged against unzip's
// verdict); archives unzip reads in spite of oddities read as unzip -^ reads
// them; a crafted tail costs reads in proportion to the tail; offsets near
// the end of the 64-bit range lead nowhere.
#include "restore/RestoreArchiveAccess.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"
#include "zip/ZipEntryIndex.h"
#include "zip/ZipTool.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

using namespace wisp;
using namespace wisp::test;
using wisp::zipsupport::ZipEntryIndex;

namespace {

using E = FixtureEntry;

quint16 get16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 get32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
void set16(QByteArray& b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void set32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

void put16(QByteArray& b, quint16 v)
{
    b.append(2, '\0');
    set16(b, b.size() - 2, v);
}

void put32(QByteArray& b, quint32 v)
{
    b.append(4, '\0');
    set32(b, b.size() - 4, v);
}

void put64(QByteArray& b, quint64 v)
{
    put32(b, quint32(v));
    put32(b, quint32(v >> 32));
}

// A header field's place in a local header and in a central record.
struct Field {
    int local;
    int central;
};
constexpr Field kFlags{6, 8};
constexpr Field kMethod{8, 10};
constexpr Field kCrc{14, 16};
constexpr Field kCompressed{18, 20};
constexpr Field kUncompressed{22, 24};
constexpr int kCentralDisk = 34;

// Where each entry's local header and central record lie in an archive that
// buildZip() made (nothing before or after it).
struct Layout {
    QList<qsizetype> local;
    QList<qsizetype> central;
    qsizetype directory = 0;

    qsizetype dataOf(const QByteArray& zip, int entry) const
    {
        const qsizetype at = local[entry];
        return at + 30 + get16(zip, at + 26) + get16(zip, at + 28);
    }
};

Layout layoutOf(const QByteArray& zip)
{
    Layout layout;
    const qsizetype end = zip.size() - 22;
    layout.directory = get32(zip, end + 16);
    qsizetype at = layout.directory;
    for (int i = 0; i < get16(zip, end + 10); ++i) {
        layout.central << at;
        layout.local << get32(zip, at + 42);
        at += 46 + get16(zip, at + 28) + get16(zip, at + 30) + get16(zip, at + 32);
    }
    return layout;
}

using Patch = std::function<void(QByteArray&, const Layout&)>;

QByteArray patched(const QList<E>& entries, const Patch& patch = {})
{
    QByteArray zip = buildZip(entries);
    if (patch)
        patch(zip, layoutOf(zip));
    return zip;
}

QString written(const QString& zip, const QByteArray& bytes)
{
    EXPECT_TRUE(writeFile(zip, bytes));
    return zip;
}

// A zip64 extra field holding `values`.
QByteArray zip64Field(std::initializer_list<quint64> values)
{
    QByteArray field;
    put16(field, 0x0001);
    put16(field, quint16(values.size() * 8));
    for (const quint64 v : values)
        put64(field, v);
    return field;
}

QByteArray filled(char c, int size) { return QByteArray(size, c); }

// `data` followed by its data descriptor: an entry's data as a writer that
// leaves the CRC and sizes to the descriptor stores it.
QByteArray withDescriptor(const QByteArray& data)
{
    QByteArray bytes = data;
    put32(bytes, 0x08074b50);
    put32(bytes, zipChecksum(data));
    put32(bytes, quint32(data.size()));
    put32(bytes, quint32(data.size()));
    return bytes;
}

// The first entry, made of withDescriptor(`data`), as such a writer states
// it: its local header states nothing, its central record the CRC and sizes
// of `data`.
void leaveToDescriptor(QByteArray& zip, const Layout& l, const QByteArray& data)
{
    for (const Field f : {kCrc, kCompressed, kUncompressed})
        set32(zip, l.local[0] + f.local, 0);
    set16(zip, l.local[0] + kFlags.local, 0x0808);
    set16(zip, l.central[0] + kFlags.central, 0x0808);
    set32(zip, l.central[0] + kCrc.central, zipChecksum(data));
    set32(zip, l.central[0] + kCompressed.central, quint32(data.size()));
    set32(zip, l.central[0] + kUncompressed.central, quint32(data.size()));
}

// What unzip -^ makes of an archive: its exit code, its output and the
// tree it writes.
struct UnzipVerdict {
    int exitCode = -1;
    QByteArray output;
    QStringList tree;
};

UnzipVerdict unzipVerdict(const QString& zip)
{
    const QString out = TestEnvironment::makeTempDir("unzip");
    const ToolRun run = runTool("unzip", {"-o", "-^", zip, "-d", out});
    return {run.exitCode, run.output, withoutPadding(byteTree(QFile::encodeName(out)))};
}

} // namespace

// Local headers and records that disagree, and entries whose bytes overlap:
// damaged, naming the entry, before anything is written, the same way for the
// listing, the extraction on any number of lanes, the pre-restore check, the
// password check and the payload size. unzip's exit code is its verdict: it
// refuses overlapping entries ("overlapped components"), reports a bad CRC
// or data it cannot inflate; where it goes by the central record alone (a
// local-only encryption flag) or by the local header alone (a central size
// past the data), the two records still disagree, and the entry whose record
// is wrong is named.
TEST(CentralAuthority, RecordsThatDisagreeAreDamagedNamingTheEntry)
{
    if (!hasTool("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    const E a = E::file("a.txt", filled('A', 300));
    const E b = E::file("b.txt", filled('B', 200));
    const E c = E::file("c.txt", filled('C', 100));
    E zip64Sized = E::file("a.txt", filled('A', 300));
    zip64Sized.localExtra = zip64Field({300, 307});
    E sharing = E::file("b.txt", a.data); // a second record of a.txt's local header
    sharing.pointsAt = 0;
    // A carrier whose data holds a whole local header (and data) of its own.
    const QByteArray carrierName = "carrier.bin";
    const QByteArray inner = buildZip({E::file("inner.txt", "inside")}, false);
    const E carrier = E::file(carrierName, "head" + inner + "tail");
    E inside = E::file("inner.txt", "inside");
    inside.pointsAt = 0;
    inside.pointsAtShift = quint32(30 + carrierName.size() + 4);
    const E described = E::file("a.txt", withDescriptor(a.data));
    QList<E> many;
    for (int i = 0; i < 12; ++i)
        many << E::file("f" + QByteArray::number(i) + ".txt", filled(char('a' + i), 4000));

    const auto local32 = [](int entry, Field field, std::function<quint32(quint32)> change) -> Patch {
        return [=](QByteArray& zip, const Layout& l) {
            const qsizetype at = l.local[entry] + field.local;
            set32(zip, at, change(get32(zip, at)));
        };
    };
    const auto local16 = [](int entry, Field field, quint16 value) -> Patch {
        return [=](QByteArray& zip, const Layout& l) { set16(zip, l.local[entry] + field.local, value); };
    };
    const auto central32 = [](int entry, Field field, std::function<quint32(quint32)> change) -> Patch {
        return [=](QByteArray& zip, const Layout& l) {
            const qsizetype at = l.central[entry] + field.central;
            set32(zip, at, change(get32(zip, at)));
        };
    };

    struct Case {
        const char* label;
        QList<E> entries;
        Patch patch;
        QString entry;         // the entry named
        int unzipExit;         // unzip's verdict
        QByteArray unzipSays;  // and what it says, where it names the fault
    };
    const QList<Case> cases = {
        {"local sizes that run into the next entry", {a, b, c},
         [&](QByteArray& zip, const Layout& l) {
             local32(0, kCompressed, [](quint32 v) { return v + 40; })(zip, l);
             local32(0, kUncompressed, [](quint32 v) { return v + 40; })(zip, l);
         },
         "a.txt", 12, "overlapped components"},
        {"a local CRC", {a, b}, local32(0, kCrc, [](quint32 v) { return v ^ 1; }), "a.txt", 2, "bad CRC"},
        {"a local method", {a, b}, local16(0, kMethod, 8), "a.txt", 2, "invalid compressed data"},
        {"a local encryption flag", {a, b}, local16(0, kFlags, 0x0801), "a.txt", 0, {}},
        {"a central encryption flag", {a, b},
         [](QByteArray& zip, const Layout& l) { set16(zip, l.central[0] + kFlags.central, 0x0801); }, "a.txt", 5,
         "unable to get password"},
        {"a local uncompressed size", {a, b}, local32(0, kUncompressed, [](quint32 v) { return v + 5; }), "a.txt", 1,
         "ucsize"},
        {"a local zip64 size", {zip64Sized, b},
         [&](QByteArray& zip, const Layout& l) {
             local32(0, kCompressed, [](quint32) { return 0xFFFFFFFFu; })(zip, l);
             local32(0, kUncompressed, [](quint32) { return 0xFFFFFFFFu; })(zip, l);
         },
         "a.txt", 12, "overlapped components"},
        {"a central size past the data, into the next entry", {a, b, c},
         central32(0, kCompressed, [](quint32 v) { return v + 10; }), "a.txt", 0, {}},
        // unzip takes the next entry for the one that overlaps.
        {"a central size past the data and its descriptor, the local header stating none", {described, b, c},
         [&](QByteArray& zip, const Layout& l) {
             leaveToDescriptor(zip, l, a.data);
             set32(zip, l.central[0] + kCompressed.central, quint32(a.data.size() + 20));
         },
         "a.txt", 12, "overlapped components"},
        {"the last central size past the data, into the directory", {a, b},
         central32(1, kCompressed, [](quint32 v) { return v + 10; }), "b.txt", 0, {}},
        {"two records of one local header", {a, sharing, c}, {}, "b.txt", 12, "overlapped components"},
        {"a local header inside another entry's data", {carrier, inside}, {}, "inner.txt", 12,
         "overlapped components"},
        // unzip meets the inner entry first and the carrier second.
        {"an entry listed first that lies in the data of one listed after it", {carrier, inside},
         [](QByteArray& zip, const Layout& l) {
             const QByteArray first = zip.mid(l.central[0], l.central[1] - l.central[0]);
             const QByteArray second = zip.mid(l.central[1], zip.size() - 22 - l.central[1]);
             zip.replace(l.central[0], first.size() + second.size(), second + first);
         },
         QString::fromLatin1(carrierName), 12, "overlapped components"},
        // Each local size runs over every later entry: read by the local
        // headers, the output grows with the square of the entry count.
        {"local sizes that run over every later entry", many,
         [](QByteArray& zip, const Layout& l) {
             for (int i = 0; i < l.local.size(); ++i) {
                 const quint32 size = quint32(l.directory - l.dataOf(zip, i));
                 set32(zip, l.local[i] + kCompressed.local, size);
                 set32(zip, l.local[i] + kUncompressed.local, size);
             }
         },
         "f0.txt", 12, "overlapped components"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString dir = TestEnvironment::makeTempDir("disagree");
        const QString zip = written(dir + "/a.zip", patched(c.entries, c.patch));

        const UnzipVerdict unzip = unzipVerdict(zip);
        EXPECT_EQ(unzip.exitCode, c.unzipExit) << unzip.output.toStdString();
        EXPECT_TRUE(unzip.output.contains(c.unzipSays)) << unzip.output.toStdString();

        const std::optional<QString> entry(c.entry);
        const ZipEntryNames listing = ZipTool::entryNamesAtPath(zip);
        EXPECT_FALSE(listing.ok);
        EXPECT_EQ(listing.error.damagedEntry, entry);
        expectOnAnyNumberOfLanes(zip, [&](const Extracted& out, const char* lanes) {
            EXPECT_FALSE(out.ok) << lanes;
            EXPECT_EQ(out.error.damagedEntry, entry) << lanes;
            EXPECT_EQ(out.tree, QStringList()) << lanes << ": nothing written";
        });
        EXPECT_FALSE(RestoreArchiveAccess::test(zip, std::nullopt, dir));
        ZipError error;
        EXPECT_FALSE(ZipTool::isPasswordValidForArchiveAtPath(zip, QStringLiteral("pw"), &error));
        EXPECT_EQ(error.damagedEntry, entry) << "password check";
        error = {};
        ZipTool::payloadSizeForArchiveAtPath(zip, &error);
        EXPECT_EQ(error.damagedEntry, entry) << "payload size";
    }
}

// Archives unzip reads in spite of an oddity read as unzip -^ reads them, on
// one lane and on many: the restored trees are the same, byte for byte.
TEST(CentralAuthority, OddButValidArchivesReadAsUnzipReadsThem)
{
    if (!hasTool("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    const QByteArray timestamp("\x55\x54\x05\x00\x01\x10\x20\x30\x40", 9);
    const auto withCentralExtra = [](QByteArray extra) {
        E e = E::file("odd/a.txt", "odd entry");
        e.centralExtra = extra;
        return e;
    };
    const auto withLocalExtra = [](QByteArray extra) {
        E e = E::file("odd/a.txt", "odd entry");
        e.localExtra = extra;
        return e;
    };
    // The field a locator would be: its four bytes 20 bytes before the end record.
    QByteArray locatorLike;
    put16(locatorLike, 0xCAFE);
    put16(locatorLike, 20);
    locatorLike += QByteArray("PK\x06\x07", 4) + QByteArray(16, '\0');
    QList<E> locatorBeforeEnd = padded({E::file("odd/a.txt", "odd entry")});
    locatorBeforeEnd.last().centralExtra = locatorLike;
    E sizesInZip64 = E::file("odd/a.txt", "odd entry");
    sizesInZip64.localExtra = zip64Field({9, 9});
    const QByteArray described = "described entry";

    struct Case {
        const char* label;
        QList<E> entries;
        Patch patch = {};
        QByteArray before = {}; // bytes put before the archive
        QByteArray after = {};  // and after it
    };
    const QList<Case> cases = {
        {"one byte of padding after the extra fields", padded({withCentralExtra(QByteArray(1, '\0'))})},
        {"two bytes of padding", padded({withCentralExtra(QByteArray(2, '\0'))})},
        {"three bytes of padding after a field", padded({withCentralExtra(timestamp + QByteArray(3, '\0'))})},
        {"a central extra field shorter than its header says",
         padded({withCentralExtra(QByteArray("\x55\x54\x09\x00\x01\x10\x20\x30\x40", 9))})},
        {"a disk number of 1 in an archive of one disk", padded({E::file("odd/a.txt", "odd entry")}),
         [](QByteArray& zip, const Layout& l) { set16(zip, l.central[0] + kCentralDisk, 1); }},
        {"locator bytes before an end record that asks for no zip64", locatorBeforeEnd},
        {"70,000 bytes of junk after the archive", padded({E::file("odd/a.txt", "odd entry")}), {}, {},
         QByteArray(70000, 'J')},
        {"a stub before the archive whose offsets were not moved", padded({E::file("odd/a.txt", "odd entry")}), {},
         QByteArray(5000, 'S')},
        {"a data descriptor, the local header stating nothing", padded({E::file("odd/d.txt", withDescriptor(described))}),
         [&](QByteArray& zip, const Layout& l) { leaveToDescriptor(zip, l, described); }},
        {"the UTF-8 mark in the central record alone", padded({E::file("odd/a.txt", "odd entry")}),
         [](QByteArray& zip, const Layout& l) { set16(zip, l.local[0] + kFlags.local, 0); }},
        {"sizes in the local header's zip64 field", padded({sizesInZip64}),
         [](QByteArray& zip, const Layout& l) {
             set32(zip, l.local[0] + kCompressed.local, 0xFFFFFFFF);
             set32(zip, l.local[0] + kUncompressed.local, 0xFFFFFFFF);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString dir = TestEnvironment::makeTempDir("odd");
        const QString zip = written(dir + "/a.zip", c.before + patched(c.entries, c.patch) + c.after);
        const UnzipVerdict unzip = unzipVerdict(zip);
        ASSERT_LE(unzip.exitCode, 1) << unzip.output.toStdString();
        ASSERT_FALSE(unzip.tree.isEmpty());
        EXPECT_TRUE(ZipTool::entryNamesAtPath(zip).ok);
        expectOnAnyNumberOfLanes(zip, [&](const Extracted& out, const char* lanes) {
            EXPECT_TRUE(out.ok) << lanes << ": " << out.error.description.toStdString();
            EXPECT_EQ(out.tree, unzip.tree) << lanes;
        });
        EXPECT_TRUE(RestoreArchiveAccess::test(zip, std::nullopt, dir));
    }

    // A local extra field shorter than its header says: the entry list reads
    // past it (where the data starts is all a local header tells).
    const QString shortLocal = written(TestEnvironment::makeTempDir("odd") + "/a.zip",
                                       buildZip({withLocalExtra(QByteArray("\x55\x54\x09\x00\x01\x10\x20\x30\x40", 9))}));
    EXPECT_LE(unzipVerdict(shortLocal).exitCode, 1);
    EXPECT_EQ(ZipTool::entryNamesAtPath(shortLocal).names, QStringList{"odd/a.txt"});
}

// An entry of exactly 0xFFFFFFFF bytes, stored without a zip64 field as old
// writers stored it, lists as unzip lists it, its size whole.
TEST(CentralAuthority, AnEntryOfAllOnesBytesWithoutZip64ListsAsUnzipListsIt)
{
    // 4 GiB less a byte of zeros, deflated: a block of 1 MiB of zeros
    // deflated and flushed (which stands alone: it refers to nothing before
    // it) over and over, then the rest deflated to the stream's end.
    constexpr quint64 kSize = 0xFFFFFFFF;
    constexpr qsizetype kBlock = 1 << 20;
    const QByteArray zeros(kBlock, '\0');
    const auto deflatedZeros = [&](qsizetype size, int flush) {
        z_stream stream{};
        deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        QByteArray out(kBlock, Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = uInt(size);
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, flush);
        deflateEnd(&stream);
        out.chop(qsizetype(stream.avail_out));
        return out;
    };
    const qsizetype blocks = qsizetype(kSize / kBlock);
    const qsizetype rest = qsizetype(kSize % kBlock);
    const QByteArray block = deflatedZeros(kBlock, Z_FULL_FLUSH);
    const QByteArray data = block.repeated(blocks) + deflatedZeros(rest, Z_FINISH);
    const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(kBlock));
    uLong crc = 0;
    for (qsizetype i = 0; i < blocks; ++i)
        crc = crc32_combine(crc, blockCrc, kBlock);
    crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(rest)), rest);

    E big = E::file("big/zeros.bin", data);
    big.method = 8;
    const QByteArray bytes = patched({big, E::file("small.txt", "small")}, [&](QByteArray& zip, const Layout& l) {
        for (const qsizetype at : {l.local[0] + kCrc.local, l.central[0] + kCrc.central})
            set32(zip, at, quint32(crc));
        for (const qsizetype at : {l.local[0] + kUncompressed.local, l.central[0] + kUncompressed.central})
            set32(zip, at, quint32(kSize));
    });
    const QString zip = written(TestEnvironment::makeTempDir("ones") + "/a.zip", bytes);
    if (hasTool("unzip")) {
        const ToolRun listed = runTool("unzip", {"-l", zip});
        EXPECT_EQ(listed.exitCode, 0);
        EXPECT_TRUE(listed.output.contains("4294967295  ")) << listed.output.toStdString();
    }
    const ZipEntryNames listing = ZipTool::entryNamesAtPath(zip);
    EXPECT_TRUE(listing.ok);
    EXPECT_EQ(listing.names, (QStringList{"big/zeros.bin", "small.txt"}));
    ZipError error;
    EXPECT_EQ(ZipTool::payloadSizeForArchiveAtPath(zip, &error), kSize + 5) << error.description.toStdString();
}

// How far back from the end the end record is looked for is how far unzip
// looks: it searches every 8 KiB block (counted from the file's start) that
// begins within the last 74,191 bytes. Each archive, with junk after it
// around that reach, opens exactly when unzip opens it.
TEST(CentralAuthority, JunkAfterTheArchiveIsPassedOverAsFarAsUnzipLooks)
{
    if (!hasTool("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    const QByteArray small = buildZip({E::file("a.txt", "a"), E::file("b.txt", "b")});
    const QByteArray stub(9000, 'S'); // puts the end record in the file's second block
    for (const QByteArray& archive : {small, stub + small}) {
        const qsizetype endAt = archive.size() - 22;
        const qsizetype furthest = endAt / 8192 * 8192 + 74191 - archive.size(); // the most junk unzip passes over
        for (const qsizetype junk : {qsizetype(65600), furthest - 1, furthest, furthest + 1, qsizetype(120000)}) {
            SCOPED_TRACE(QStringLiteral("%1 bytes before, %2 after").arg(archive.size() - small.size()).arg(junk).toStdString());
            const QString zip = written(TestEnvironment::makeTempDir("junk") + "/a.zip", archive + QByteArray(junk, 'J'));
            // 1: a warning (of the bytes before the archive).
            const int unzipExit = runTool("unzip", {"-l", zip}).exitCode;
            const bool unzipOpens = unzipExit == 0 || unzipExit == 1;
            EXPECT_EQ(unzipOpens, junk <= furthest) << "unzip's reach is not what it was";
            const ZipEntryNames listing = ZipTool::entryNamesAtPath(zip);
            EXPECT_EQ(listing.ok, unzipOpens);
            if (listing.ok) {
                EXPECT_EQ(listing.names, (QStringList{"a.txt", "b.txt"}));
            }
        }
    }
}

// A tail full of end-record signatures costs reads in proportion to the
// tail, never one reading of a directory for each: a file of zeros with
// thousands of fake end records is no archive, and an archive followed by
// hundreds of fake end records that each claim its directory reads as the
// archive, its directory read once.
TEST(CentralAuthority, FakeEndRecordsCostReadsInProportionToTheTail)
{
    const QString dir = TestEnvironment::makeTempDir("tail");
    const auto fakeEnd = [](quint64 count, quint64 size, quint64 offset) {
        QByteArray end("PK\x05\x06", 4);
        put16(end, 0);
        put16(end, 0);
        put16(end, quint16(count));
        put16(end, quint16(count));
        put32(end, quint32(size));
        put32(end, quint32(offset));
        put16(end, 0);
        return end;
    };

    // 16 MB of zeros, 3,000 end records in its last 66,000 bytes, each
    // claiming a directory of its own over the zeros.
    constexpr qsizetype kZeros = 16 * 1024 * 1024;
    constexpr int kFakes = 3000;
    QByteArray zeros(kZeros, '\0');
    for (int i = 0; i < kFakes; ++i) {
        const qsizetype at = kZeros - 22 - qsizetype(i) * 22;
        zeros.replace(at, 22, fakeEnd(1 + i, quint64(at) - 1000 * quint64(i), 1000 * quint64(i)));
    }
    const QString zerosZip = written(dir + "/zeros.zip", zeros);
    ZipEntryIndex index;
    EXPECT_EQ(index.read(zerosZip), ZipEntryIndex::Outcome::NotAnArchive);
    EXPECT_LE(index.reads().bytes, quint64(100 * 1024)) << "more than the tail and a few bytes for each signature";
    EXPECT_LE(index.reads().calls, quint64(3 * kFakes + 2));
    EXPECT_FALSE(ZipTool::entryNamesAtPath(zerosZip).ok);

    // 2,000 entries, then 300 end records that each claim the directory as
    // running up to themselves.
    QList<E> entries;
    for (int i = 0; i < 2000; ++i)
        entries << E::file("entries/" + QByteArray::number(i) + ".txt", QByteArray::number(i));
    QByteArray archive = buildZip(entries);
    const quint64 directoryStart = get32(archive, archive.size() - 22 + 16);
    const quint64 directorySize = get32(archive, archive.size() - 22 + 12);
    for (int i = 0; i < 300; ++i) {
        const quint64 at = quint64(archive.size());
        archive += fakeEnd(2000, at - directoryStart, directoryStart);
    }
    const QString fakesZip = written(dir + "/fakes.zip", archive);
    ASSERT_EQ(index.read(fakesZip), ZipEntryIndex::Outcome::Read);
    EXPECT_EQ(index.entryCount(), 2000);
    // The tail, the directory with the fakes after it once, and each
    // entry's local header.
    const quint64 tail = quint64(archive.size() - qsizetype(directoryStart));
    EXPECT_LE(index.reads().bytes, 2 * tail + 2000 * 1024) << "the directory read more than once";
    EXPECT_GE(index.reads().bytes, directorySize);
    EXPECT_EQ(ZipTool::entryNamesAtPath(fakesZip).names.size(), 2000);
}

// Offsets and sizes near the end of the 64-bit range, with and without bytes
// before the archive, lead nowhere: the entry is damaged, nothing overflows.
TEST(CentralAuthority, OffsetsNearTheEndOfTheRangeLeadNowhere)
{
    struct Case {
        const char* label;
        quint64 offset;       // the entry's local header offset (its zip64 field)
        quint64 compressed;   // its compressed size (its zip64 field)
        QByteArray before;
    };
    const Case cases[] = {
        {"an offset near 2^63", (quint64(1) << 63) - 10, 5, {}},
        {"an offset near 2^64", ~quint64(0) - 3, 5, {}},
        {"an offset near 2^64, shifted by bytes before", ~quint64(0) - 3, 5, QByteArray(64, 'S')},
        {"a size near 2^64", 0, ~quint64(0) - 3, {}},
        {"a size near 2^63", 0, (quint64(1) << 63) + 1, QByteArray(64, 'S')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        E entry = E::file("far.txt", "far away");
        entry.centralExtra = zip64Field({8, c.compressed, c.offset});
        const QByteArray zip = c.before + patched({entry, E::file("near.txt", "near")}, [](QByteArray& b, const Layout& l) {
            for (const int field : {kCompressed.central, kUncompressed.central, 42})
                set32(b, l.central[0] + field, 0xFFFFFFFF);
        });
        const QString path = written(TestEnvironment::makeTempDir("far") + "/a.zip", zip);
        ZipEntryIndex index;
        EXPECT_EQ(index.read(path), ZipEntryIndex::Outcome::Damaged);
        ASSERT_GE(index.damagedEntry(), 0);
        EXPECT_EQ(index.name(index.damagedEntry()), QByteArrayView("far.txt"));
        EXPECT_EQ(ZipTool::entryNamesAtPath(path).error.damagedEntry, std::optional<QString>("far.txt"));
    }
}
