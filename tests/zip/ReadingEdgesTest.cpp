// label: reading_edges
// Archives of any shape read in work that follows their size. Link texts
// longer than the system takes fail their entry at once; links are made
// after every other entry and judged on the finished tree, each place asked
// of the disk once however many links pass through it; every compression
// method is held to the central record; an entry comes back whatever its
// depth under the destination; sizes of all ones without a zip64 field list
// as unzip lists them. Outcomes are judged against unzip -^ and 7z x.
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"
#include "util/LongPaths.h"
#include "zip/ZipLinkJudge.h"
#include "zip/ZipTool.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace wisp;
using namespace wisp::test;
using wisp::zipsupport::ZipLinkJudge;

namespace {

using E = FixtureEntry;

void set32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

QByteArray fs(const QString& path) { return QFile::encodeName(path); }

QByteArray repeated(const QByteArray& part, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// Extracts as a restore does, on one lane, counting the link judge's work.
struct Judged {
    Extracted extracted;
    ZipLinkJudge::Work work;
    QString log;
};

Judged extractCounting(const QString& zip, const QString& destination)
{
    Judged out;
    const ZipLinkJudge::Work before = ZipLinkJudge::workDone();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(runOnOneProcessor([&] { out.extracted.ok = extractAsRestore(zip, destination, {}, &out.extracted.error); }));
    out.log = QString::fromStdString(testing::internal::GetCapturedStdout());
    const ZipLinkJudge::Work after = ZipLinkJudge::workDone();
    out.work = {after.steps - before.steps, after.diskQueries - before.diskQueries};
    out.extracted.destination = destination;
    return out;
}

// The links of a tree as "name@ text" rows.
QStringList linkRows(const QString& folder)
{
    QStringList rows = byteTree(fs(folder)).filter(QStringLiteral("@ "));
    rows.sort();
    return rows;
}

} // namespace

// A link text longer than the system takes fails its entry at once, naming
// it, before any work on links; the log names the entry, not its text.
TEST(ReadingEdges, ALinkTextPastTheSystemsLimitFailsItsEntryAtOnce)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString zip = dir + "/long-link.zip";
    E longLink = E::link("long", repeated("a/", 32 * 1024));
    longLink.method = 8;
    longLink.inflated = longLink.data;
    longLink.data = deflated(longLink.inflated); // a small archive, as an attacker makes it
    ASSERT_TRUE(writeZip(zip, {E::file("before.txt", "kept"), longLink}));
    ASSERT_LT(QFile(zip).size(), 8 * 1024);

    const Judged ours = extractCounting(zip, dir + "/out");
    EXPECT_FALSE(ours.extracted.ok);
    EXPECT_EQ(ours.extracted.error.failedEntry, std::optional<QString>("long"));
    EXPECT_EQ(ours.extracted.error.code, ENAMETOOLONG);
    EXPECT_EQ(ours.extracted.error.damagedEntry, std::nullopt);
    EXPECT_EQ(ours.work.steps, 0u);
    EXPECT_TRUE(ours.log.contains("long")) << ours.log.toStdString();
    EXPECT_LT(ours.log.size(), 1000) << "the log carries the text";
    if (hasTool("unzip")) {
        const ToolRun unzip = extractWithTool("unzip", zip, dir + "/unzip");
        EXPECT_TRUE(unzip.output.contains("File name too long")) << unzip.output.toStdString();
    }

    // The most the system takes is made.
    const QByteArray most = repeated("b/", 2047) + "b";
    ASSERT_EQ(most.size(), PATH_MAX - 1);
    ASSERT_TRUE(writeZip(dir + "/most.zip", {E::link("fits", most)}));
    const Judged fits = extractCounting(dir + "/most.zip", dir + "/most");
    EXPECT_TRUE(fits.extracted.ok) << fits.extracted.error.description.toStdString();
    EXPECT_EQ(linkText(dir + "/most/fits").toUtf8(), most);
}

// Links that pass through long paths and through one another cost work in
// proportion to the archive, the parts of every path the disk is given to
// walk counted: a step costs the same however deep the folder it is taken
// in (links in a deep folder, a walk down a deep folder and back), and each link is resolved once, however many links
// lead through it. The links come back as unzip makes them.
TEST(ReadingEdges, LinkWorkFollowsTheArchivesSize)
{
    constexpr int kDepth = 600; // real folders below the destination
    const QByteArray deep = repeated("d/", kDepth);
    const struct Shape {
        const char* label;
        std::function<QList<E>(int links)> entries;
        bool againstUnzip = true; // unzip itself takes square time over a deep folder
    } shapes[] = {
        {"every link walks down a deep folder and back",
         [&](int links) {
             QList<E> entries{E::folder(deep)};
             for (int i = 0; i < links; ++i)
                 entries.append(E::link("l" + QByteArray::number(i), deep + repeated("../", kDepth) + "d"));
             return entries;
         }},
        {"every link in a deep folder",
         [&](int links) {
             const QByteArray deeper = repeated("e/", 1500);
             QList<E> entries{E::folder(deeper), E::file(deeper + "f.txt", "f")};
             for (int i = 0; i < links; ++i)
                 entries.append(E::link(deeper + "l" + QByteArray::number(i), i % 2 ? "f.txt" : "../e/f.txt"));
             return entries;
         },
         false},
        {"many links through a chain of 30 through one deep text",
         [&](int links) {
             QList<E> entries{E::folder(deep), E::link("c0", deep + repeated("./", 600))};
             for (int i = 1; i <= 30; ++i)
                 entries.append(E::link("c" + QByteArray::number(i), "c" + QByteArray::number(i - 1)));
             for (int i = 0; i < links; ++i)
                 entries.append(E::link("s" + QByteArray::number(i), "./c30/./"));
             return entries;
         }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.label);
        const QString dir = TestEnvironment::makeTempDir();
        ZipLinkJudge::Work work[2];
        for (const int half : {0, 1}) {
            const int links = 100 * (half + 1);
            const QString zip = dir + QStringLiteral("/links%1.zip").arg(links);
            ASSERT_TRUE(writeZip(zip, shape.entries(links)));
            const Judged ours = extractCounting(zip, dir + QStringLiteral("/out%1").arg(links));
            ASSERT_TRUE(ours.extracted.ok) << ours.extracted.error.description.toStdString() << "\n"
                                           << ours.log.toStdString();
            work[half] = ours.work;
            EXPECT_LE(ours.work.steps, quint64(QFile(zip).size())) << links << " links";
            if (half == 0 && shape.againstUnzip && hasTool("unzip")) {
                const QString unzipped = dir + "/unzip";
                extractWithTool("unzip", zip, unzipped);
                EXPECT_EQ(linkRows(ours.extracted.destination), linkRows(unzipped));
            }
        }
        // Twice the links, twice the work at most: none grows with the links met before.
        EXPECT_LE(work[1].steps, 2 * work[0].steps + 64);
    }
}

// Links are made after every other entry and judged on the tree as it then
// stands: a link that stays inside through another link made after it is
// made, as unzip makes it; one that leads out, directly or through other
// links, or nowhere (a loop), is refused naming it, and is not left behind.
TEST(ReadingEdges, LinksAreJudgedOnTheFinishedTree)
{
    const struct Case {
        const char* label;
        QList<E> entries;
        std::optional<QString> refused; // the entry named; none: made
    } cases[] = {
        {"through a link made after it, into a real folder",
         {E::link("a", "b/../.."), E::link("b", "c/d"), E::folder("c/d/"), E::file("c/d/f.txt", "f")}, std::nullopt},
        {"into a folder a later entry makes", {E::link("x", "later/file.txt"), E::file("later/file.txt", "l")},
         std::nullopt},
        {"through a link made after it, out", {E::link("a", "b/../../.."), E::link("b", "c/d"), E::folder("c/d/")},
         QStringLiteral("a")},
        {"through a link that leads out", {E::link("a", "b/x"), E::link("b", "/etc")}, QStringLiteral("a")},
        {"a loop", {E::file("f.txt", "f"), E::link("a", "b"), E::link("b", "a")}, QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString dir = TestEnvironment::makeTempDir();
        const QString zip = dir + "/links.zip";
        ASSERT_TRUE(writeZip(zip, padded(c.entries)));
        if (!c.refused && hasTool("unzip")) {
            const QString unzipped = dir + "/unzip";
            extractWithTool("unzip", zip, unzipped);
            expectOnAnyNumberOfLanes(zip, [&](const Extracted& ours, const char* lanes) {
                EXPECT_TRUE(ours.ok) << lanes << ": " << ours.error.description.toStdString();
                EXPECT_EQ(ours.tree, withoutPadding(byteTree(fs(unzipped)))) << lanes;
            });
            continue;
        }
        expectOnAnyNumberOfLanes(zip, [&](const Extracted& ours, const char* lanes) {
            EXPECT_FALSE(ours.ok) << lanes;
            EXPECT_EQ(ours.error.code, ZipToolErrorSymlinkEscapesTargetDirectory) << lanes;
            EXPECT_EQ(ours.error.failedEntry, c.refused) << lanes;
            // What is left leads nowhere outside.
            for (const QString& row : ours.tree)
                EXPECT_FALSE(row.startsWith(*c.refused + "@")) << lanes << ": " << row.toStdString();
        });
    }
}

// Every method the library decodes is held to the central record as stored
// and deflated data are: an entry whose record states another size or CRC
// than its stream holds, or more compressed bytes than the stream uses, is
// damage naming the entry (7z x refuses each too); entries of no bytes as
// Python writes them come back.
TEST(ReadingEdges, EveryLibraryMethodIsHeldToTheCentralRecord)
{
    if (!hasTool("7z"))
        GTEST_SKIP() << "needs 7z";
    const QString dir = TestEnvironment::makeTempDir();
    const QString source = dir + "/source";
    QByteArray text;
    for (int i = 0; text.size() < 20000; ++i)
        text += "line " + QByteArray::number(i % 311) + (i % 7 ? " " : "\n");
    ASSERT_TRUE(writeFile(source + "/data.txt", text));

    // Archives of one entry, "data.txt", by method.
    QList<std::pair<QString, QString>> made;
    for (const char* method : {"BZip2", "LZMA", "PPMd", "XZ"}) {
        const QString zip = dir + QStringLiteral("/%1.zip").arg(method);
        ASSERT_EQ(runTool("7z", {"a", "-tzip", QStringLiteral("-m0=%1").arg(method), zip, "data.txt"}, source).exitCode,
                  0);
        made.append({method, zip});
    }
    if (hasTool("zstd")) {
        const ToolRun frame = runTool("zstd", {"-q", "-c", source + "/data.txt"});
        E entry = E::file("data.txt", frame.output);
        entry.method = 93;
        entry.inflated = text;
        const QString zip = dir + "/Zstandard.zip";
        ASSERT_TRUE(writeZip(zip, {entry}));
        made.append({"Zstandard", zip});
    }

    // What the central record is made to say (the local header then states
    // nothing, so only the record speaks).
    const auto field = [](const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    const struct Tamper {
        const char* label;
        std::function<void(QByteArray& bytes, const Headers& h)> change;
    } tampers[] = {
        {"size 0 and CRC 0", [](QByteArray& b, const Headers& h) { set32(b, h.central + 16, 0); set32(b, h.central + 24, 0); }},
        {"a byte short", [&](QByteArray& b, const Headers& h) { set32(b, h.central + 24, field(b, h.central + 24) - 1); }},
        {"a byte more", [&](QByteArray& b, const Headers& h) { set32(b, h.central + 24, field(b, h.central + 24) + 1); }},
        {"another CRC", [&](QByteArray& b, const Headers& h) { set32(b, h.central + 16, field(b, h.central + 16) ^ 1); }},
        {"a stray byte after the stream, counted in the compressed size",
         [&](QByteArray& b, const Headers& h) {
             const quint32 compressed = field(b, h.central + 20);
             const qsizetype end = h.local + 30 + qFromLittleEndian<quint16>(b.constData() + h.local + 26)
                 + qFromLittleEndian<quint16>(b.constData() + h.local + 28) + compressed;
             b.insert(end, 'J');
             const qsizetype central = h.central + 1;
             set32(b, central + 20, compressed + 1);
             const qsizetype record = b.lastIndexOf("PK\x05\x06");
             set32(b, record + 16, field(b, record + 16) + 1); // where the directory starts
         }},
    };
    for (const auto& [method, zip] : made) {
        for (const Tamper& tamper : tampers) {
            SCOPED_TRACE((method + ", " + tamper.label).toStdString());
            QByteArray bytes = readFile(zip);
            const Headers h = headersOf(bytes, "data.txt");
            ASSERT_GE(h.central, 0);
            for (const int at : {14, 18, 22})
                set32(bytes, h.local + at, 0);
            tamper.change(bytes, h);
            const QString tampered = dir + "/tampered.zip";
            ASSERT_TRUE(writeFile(tampered, bytes));
            expectOnAnyNumberOfLanes(tampered, [&](const Extracted& ours, const char* lanes) {
                EXPECT_FALSE(ours.ok) << lanes;
                EXPECT_EQ(ours.error.damagedEntry, std::optional<QString>("data.txt")) << lanes;
            });
            QFile::remove(dir + "/7z/data.txt");
            const ToolRun sevenZip = runTool("7z", {"x", "-y", "-o" + dir + "/7z", tampered});
            EXPECT_NE(sevenZip.exitCode, 0) << sevenZip.output.toStdString();
        }
    }

    if (!hasTool("python3"))
        return;
    for (const char* method : {"ZIP_BZIP2", "ZIP_LZMA"}) {
        SCOPED_TRACE(method);
        const QString zip = dir + QStringLiteral("/empty-%1.zip").arg(method);
        ASSERT_EQ(runTool("python3", {"-c", QStringLiteral("import sys, zipfile\n"
                                                           "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.%1) as z:\n"
                                                           "    z.writestr('empty.txt', b'')\n"
                                                           "    z.writestr('data.txt', b'data')\n")
                                                .arg(method),
                                        zip})
                      .exitCode,
                  0);
        expectOnAnyNumberOfLanes(zip, [&](const Extracted& ours, const char* lanes) {
            EXPECT_TRUE(ours.ok) << lanes << ": " << ours.error.description.toStdString();
            EXPECT_EQ(ours.tree, QStringList({"data.txt = data", "empty.txt = "})) << lanes;
        });
    }
}

// An entry whose path under the destination passes the system's path limit
// comes back, its folders with their modes, and its links. (unzip cuts such
// a path short at 4,096 bytes; its own limit, not the file system's.)
TEST(ReadingEdges, AnEntryComesBackWhateverItsDepth)
{
    const QString dir = TestEnvironment::makeTempDir();
    QByteArray folder;
    while (folder.size() < 5000)
        folder += QByteArray(199, 'f') + QByteArray::number(folder.size() / 200 % 10) + '/';
    const QByteArray file = folder + "deep.txt";
    ASSERT_GT(fs(dir).size() + 1 + file.size(), 5000);
    E folderEntry = E::folder(folder);
    folderEntry.unixMode = 040700;
    const QString zip = dir + "/deep.zip";
    ASSERT_TRUE(writeZip(zip, padded({folderEntry, E::file(file, "at the bottom"), E::link(folder + "up", "../x")})));

    for (const bool oneLane : {true, false}) {
        SCOPED_TRACE(oneLane ? "one lane" : "many lanes");
        const QString out = dir + (oneLane ? "/one" : "/many");
        ZipError error;
        testing::internal::CaptureStdout();
        bool ok = false;
        if (oneLane)
            EXPECT_TRUE(runOnOneProcessor([&] { ok = extractAsRestore(zip, out, {}, &error); }));
        else
            ok = extractAsRestore(zip, out, {}, &error);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << error.description.toStdString() << "\n" << log;
        const QByteArray path = fs(out) + '/' + file;
        const int fd = longpaths::open(path, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        char buffer[64] = {};
        EXPECT_EQ(::read(fd, buffer, sizeof buffer), 13);
        ::close(fd);
        EXPECT_STREQ(buffer, "at the bottom");
        struct stat st;
        ASSERT_EQ(longpaths::stat(fs(out) + '/' + folder, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        char text[16] = {};
        EXPECT_EQ(longpaths::readLink(fs(out) + '/' + folder + "up", text, sizeof text), 4);
        EXPECT_STREQ(text, "../x");
    }
}

// Sizes of all ones with no zip64 field over a real 4 MB stream: the
// entries list as unzip -Z1 lists them; reading that entry fails as damage
// naming it, since its data has no known end.
TEST(ReadingEdges, SizesOfAllOnesListAsUnzipListsThem)
{
    QByteArray data(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(68);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    E big = E::file("big.bin", deflated(data));
    big.method = 8;
    big.inflated = data;
    QByteArray bytes = buildZip({big, E::file("after.txt", "after")});
    const Headers h = headersOf(bytes, "big.bin");
    for (const qsizetype at : {h.central + 20, h.central + 24, h.local + 18, h.local + 22})
        set32(bytes, at, 0xFFFFFFFFu);
    const QString dir = TestEnvironment::makeTempDir();
    const QString zip = dir + "/all-ones.zip";
    ASSERT_TRUE(writeFile(zip, bytes));

    const ZipEntryNames listing = ZipTool::entryNamesAtPath(zip);
    EXPECT_TRUE(listing.ok) << listing.error.description.toStdString();
    EXPECT_EQ(listing.names, QStringList({"big.bin", "after.txt"}));
    if (hasTool("unzip")) {
        const ToolRun zipinfo = runTool("unzip", {"-Z1", zip});
        EXPECT_EQ(QString::fromUtf8(zipinfo.output).split('\n', Qt::SkipEmptyParts), listing.names);
    }
    ZipError error;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(extractAsRestore(zip, dir + "/out", {}, &error));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(error.damagedEntry, std::optional<QString>("big.bin"));
}
