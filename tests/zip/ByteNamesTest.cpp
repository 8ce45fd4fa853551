// label: every_name
// Names that are not UTF-8: Linux takes any bytes in a name but "/" and NUL
// (a Latin-1 "caf\xE9.txt" is common in older trees), and the product's
// archives keep every name's very bytes, as Info-ZIP's zip does on UNIX.
#include "util/FileNameBytes.h"
#include "util/ProcessorCount.h"
#include "zip/ZipCentralDirectory.h"
#include "zip/ZipEntryIndex.h"
#include "zip/ZipTool.h"

#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace wisp;
using namespace wisp::test;

namespace {

using E = FixtureEntry;

QByteArray fs(const QString& path) { return QFile::encodeName(path); }

QStringList shownNames(const QList<QByteArray>& names)
{
    QStringList shown;
    for (const QByteArray& name : names)
        shown << shownName(name);
    shown.sort();
    return shown;
}

// Extracts as a restore does, on one lane or on as many as the machine has;
// the tree that came out.
QStringList extracted(const QString& zip, bool oneLane, const QString& password = {})
{
    const QString out = TestEnvironment::makeTempDir();
    ZipError error;
    bool ok = false;
    testing::internal::CaptureStdout();
    const auto run = [&] { ok = extractAsRestore(zip, out, password, &error); };
    if (oneLane)
        EXPECT_TRUE(runOnOneProcessor(run));
    else
        run();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << qPrintable(error.description);
    return withoutPadding(byteTree(fs(out)));
}

// Each central record's name and whether it is marked UTF-8 (bit 11).
struct StoredName {
    QByteArray name;
    bool utf8Flag = false;
    quint8 host = 0;
};

QList<StoredName> storedNames(const QString& zip)
{
    QList<StoredName> names;
    zipsupport::ZipEntryIndex index;
    EXPECT_EQ(index.read(zip), zipsupport::ZipEntryIndex::Outcome::Read);
    for (qint64 n = 0; n < index.entryCount(); ++n) {
        zipsupport::CentralRecordView view;
        EXPECT_TRUE(zipsupport::readCentralRecord(index.directory(), qsizetype(index.record(n).directoryStart), view));
        names.append({index.directory().mid(view.nameStart(), view.nameLength), (view.flags & 0x0800) != 0,
                      index.record(n).host});
    }
    return names;
}

} // namespace

// A name's text gives back its very bytes, whatever they are; a name that is
// valid UTF-8 reads as Qt reads it, and two names never share a text.
TEST(ByteNames, TheTextOfANameGivesBackItsBytes)
{
    const QList<QByteArray> valid = {"plain.txt", "caf\xC3\xA9", "\xF0\x9F\x98\x80", "\xF0\x9F\x92\x80",
                                     "\xEF\xBF\xBD", ""};
    const QList<QByteArray> invalid = {"caf\xE9.txt",       "caf\xE8.txt",    "\xC3",         "\xED\xA0\x80",
                                       "\xC0\xAF",          "\xF4\x90\x80\x80", "\xC3\xA9\xE9", "\xF0\x9F\x92\x80\xFF",
                                       "\xF0\x9F\x98",      "\xFF\xFE",        "a\x80" "b"};
    for (const QByteArray& name : valid) {
        EXPECT_EQ(fileNameText(name), QString::fromUtf8(name)) << shownName(name).toStdString();
        EXPECT_FALSE(holdsRawBytes(fileNameText(name))) << shownName(name).toStdString();
        EXPECT_EQ(fileNameBytes(fileNameText(name)), name) << shownName(name).toStdString();
    }
    for (const QByteArray& name : invalid) {
        const QString text = fileNameText(name);
        EXPECT_TRUE(holdsRawBytes(text)) << shownName(name).toStdString();
        EXPECT_EQ(fileNameBytes(text), name) << shownName(name).toStdString();
        // As shown to a person: Qt's reading, U+FFFD for the bytes outside UTF-8.
        EXPECT_FALSE(holdsRawBytes(readableFileName(text))) << shownName(name).toStdString();
        EXPECT_TRUE(readableFileName(text).contains(QChar::ReplacementCharacter)) << shownName(name).toStdString();
    }
    // Random names from the bytes that make and break UTF-8 sequences.
    const QByteArray alphabet("a/\x80\x8F\x90\x9F\xA0\xA9\xBF\xC2\xC3\xDF\xE0\xE9\xED\xEF\xF0\xF4\xF5\xFF");
    QHash<QString, QByteArray> seen;
    QRandomGenerator random(51);
    for (int i = 0; i < 20000; ++i) {
        QByteArray name;
        for (int k = int(random.bounded(1, 9)); k > 0; --k)
            name += alphabet[random.bounded(int(alphabet.size()))];
        const QString text = fileNameText(name);
        ASSERT_EQ(fileNameBytes(text), name) << shownName(name).toStdString();
        ASSERT_EQ(holdsRawBytes(text), !name.isValidUtf8()) << shownName(name).toStdString();
        const QByteArray other = seen.value(text, name);
        ASSERT_EQ(other, name) << shownName(name).toStdString() << " and " << shownName(other).toStdString();
        seen.insert(text, name);
    }
}

// What such a name is depends on the host the archive says made the entry,
// as for backslashes: its very bytes from UNIX (as Info-ZIP's unzip gives
// them back), the MS-DOS code page from MS-DOS and Windows, as before.
// Listing and extraction agree, on any number of lanes.
TEST(ByteNames, AreTheirBytesUnlessTheEntryWasMadeOnWindows)
{
    for (const int host : {3, 0}) {
        SCOPED_TRACE("host " + std::to_string(host));
        QList<E> entries = {E::file("caf\xE9.txt", "e9"), E::file("caf\xE8.txt", "e8"),
                            E::file("d\xFCr/in\xE9.txt", "in"), E::file("\xC3\xA9t\xC3\xA9.txt", "utf8")};
        if (host == 3)
            entries.append(E::link("lien\xE9", "caf\xE9.txt"));
        for (E& entry : entries) {
            entry.utf8Flag = entry.name.isValidUtf8();
            entry.host = host;
            if (host == 0)
                entry.unixMode = 0;
        }
        entries = padded(entries);
        const QString zip = TestEnvironment::makeTempDir() + "/a.zip";
        ASSERT_TRUE(writeZip(zip, entries));

        const QStringList tree = host == 3
            ? QStringList{"caf<e8>.txt = e8", "caf<e9>.txt = e9", "d<fc>r/", "d<fc>r/in<e9>.txt = in",
                          "lien<e9>@ caf<e9>.txt", "été.txt = utf8"}
            : QStringList{"cafΘ.txt = e9", "cafΦ.txt = e8", "dⁿr/", "dⁿr/inΘ.txt = in", "été.txt = utf8"};
        QStringList listing = withoutPadding(ZipTool::entryNamesAtPath(zip).names);
        for (QString& name : listing)
            name = shownName(fileNameBytes(name));
        listing.sort();
        EXPECT_EQ(listing, host == 3 ? (QStringList{"caf<e8>.txt", "caf<e9>.txt", "d<fc>r/in<e9>.txt", "lien<e9>",
                                                    "été.txt"})
                                     : (QStringList{"cafΘ.txt", "cafΦ.txt", "dⁿr/inΘ.txt", "été.txt"}));
        EXPECT_EQ(extracted(zip, true), tree) << "one lane";
        if (usableProcessorCount() > 1) {
            EXPECT_EQ(extracted(zip, false), tree) << "many lanes";
        }
    }
}

// The product's archives store such a name as its bytes without the UTF-8
// mark, and every other name as before (a name outside ASCII marked UTF-8),
// from the folder form on one lane and on many (plain and WinZip AES), the
// entry-by-entry form and appending; extraction gives the tree back, and
// unzip, 7z and bsdtar read the archive as they did.
TEST(ByteNames, TheProductsArchivesKeepTheirBytes)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QByteArray project = fs(dir) + "/proj";
    ASSERT_EQ(::mkdir(project.constData(), 0755), 0);
    const QList<QByteArray> files = {"caf\xE9.txt", "caf\xE8.txt", "caf\xEF\xBF\xBD.txt", "\xC3\xA9t\xC3\xA9.txt",
                                     "d\xFCr/in\xE9.txt"};
    for (const char* folder : {"/d\xFCr", "/vide\xE9", "/pad"})
        ASSERT_EQ(::mkdir((project + folder).constData(), 0755), 0);
    for (const QByteArray& name : files)
        ASSERT_TRUE(writeBytes(project + "/" + name, "contents of " + name));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(writeBytes(project + "/pad/" + QByteArray::number(i), "pad"));
    QStringList extractedTree{"proj/"};
    for (const QString& row : withoutPadding(byteTree(project)))
        extractedTree << "proj/" + row;
    extractedTree.sort();
    const QList<QByteArray> names = {"proj/caf\xE9.txt",     "proj/caf\xE8.txt",          "proj/caf\xEF\xBF\xBD.txt",
                                     "proj/\xC3\xA9t\xC3\xA9.txt", "proj/d\xFCr/in\xE9.txt", "proj/vide\xE9/"};

    const QString zip = dir + "/proj.zip";
    for (const bool oneLane : {true, false}) {
        for (const QString& password : {QString(), QStringLiteral("pw")}) {
            SCOPED_TRACE(std::string(oneLane ? "written on one lane, " : "written on many lanes, ")
                         + (password.isEmpty() ? "plain" : "AES"));
            ASSERT_TRUE(zipFolder(zip, dir + "/proj", true, password, oneLane));
            QList<QByteArray> stored;
            for (const StoredName& entry : storedNames(zip)) {
                if (entry.name.startsWith("proj/pad"))
                    continue;
                stored << entry.name;
                EXPECT_EQ(entry.host, 3);
                const bool ascii = !std::any_of(entry.name.begin(), entry.name.end(), [](char c) { return c & 0x80; });
                EXPECT_EQ(entry.utf8Flag, entry.name.isValidUtf8() && !ascii) << shownName(entry.name).toStdString();
            }
            EXPECT_EQ(shownNames(stored), shownNames(names));
            EXPECT_EQ(extracted(zip, true, password), extractedTree) << "extracted on one lane";
            if (usableProcessorCount() > 1) {
                EXPECT_EQ(extracted(zip, false, password), extractedTree) << "extracted on many lanes";
            }
        }
    }

    // The plain archive as the usual tools read it: unzip gives every name's
    // bytes; 7z and bsdtar read the UTF-8 names as before.
    ASSERT_TRUE(ZipTool::createZipFileAtPath(zip, dir + "/proj", true, -1, QString(), true, {}));
    if (hasTool("unzip")) {
        const ToolRun list = runTool("unzip", {"-Z1", zip});
        QList<QByteArray> listed = list.output.split('\n');
        listed.removeIf([](const QByteArray& line) { return line.isEmpty() || line.startsWith("proj/pad"); });
        EXPECT_EQ(shownNames(listed), shownNames(names));
    }
    for (const QString& tool : {QStringLiteral("7z"), QStringLiteral("bsdtar")}) {
        if (!hasTool(tool))
            continue;
        const ToolRun list = runTool(tool, tool == "7z" ? QStringList{"l", zip} : QStringList{"-tf", zip});
        EXPECT_EQ(list.exitCode, 0) << tool.toStdString() << ": " << list.output.toStdString();
        for (const QByteArray& name : {QByteArray("caf\xEF\xBF\xBD.txt"), QByteArray("\xC3\xA9t\xC3\xA9.txt")})
            EXPECT_TRUE(list.output.contains(name)) << tool.toStdString() << ": " << list.output.toStdString();
    }

    // Entry by entry, and appending, which copies the entries before it.
    const QString entries = dir + "/entries.zip";
    {
        ZipTool writer(entries);
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.writeData("e9", fileNameText("caf\xE9.txt"), -1, "pw", true));
        ASSERT_TRUE(writer.writeData("utf8", QStringLiteral("été.txt"), -1, "pw", true));
        ASSERT_TRUE(writer.close());
    }
    {
        ZipTool writer(entries);
        ASSERT_TRUE(writer.openForAppending());
        ASSERT_TRUE(writer.writeData("e8", fileNameText("caf\xE8.txt"), -1, "pw", true));
        ASSERT_TRUE(writer.close());
    }
    QList<QByteArray> stored;
    for (const StoredName& entry : storedNames(entries)) {
        stored << entry.name;
        EXPECT_EQ(entry.utf8Flag, entry.name.isValidUtf8()) << shownName(entry.name).toStdString();
    }
    EXPECT_EQ(shownNames(stored), shownNames({"caf\xE9.txt", "\xC3\xA9t\xC3\xA9.txt", "caf\xE8.txt"}));
    EXPECT_EQ(extracted(entries, true, "pw"), (QStringList{"caf<e8>.txt = e8", "caf<e9>.txt = e9", "été.txt = utf8"}));
}
