// label: every_name
#include "zip/ZipTool.h"

#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

using namespace wisp;
using namespace wisp::test;

namespace {

using E = FixtureEntry;

} // namespace

// What a backslash in a name is depends on the host the archive says made the
// entry: a folder separator for MS-DOS, OS/2 and Windows, a character of the
// name everywhere else, whether the name holds a slash or not, and whether it
// ends in a backslash (a file) or not. Listing and extraction agree, on any
// number of lanes.
TEST(BackslashNames, AreCharactersUnlessTheEntryWasMadeOnWindows)
{
    const QList<QByteArray> names = {"x\\y.txt", "tail\\", "\\", "dir\\sub/f.txt", "p/q\\r"};
    struct Host {
        int host;
        QStringList tree;
        QStringList listing;
    };
    const QStringList kept = {"\\ = 2", "dir\\sub/", "dir\\sub/f.txt = 3", "p/", "p/q\\r = 4", "tail\\ = 1",
                              "x\\y.txt = 0"};
    const QStringList keptListing = {"x\\y.txt", "tail\\", "\\", "dir\\sub/f.txt", "p/q\\r"};
    // "tail\" and "\" are folders there: "\" the destination itself.
    const QStringList converted = {"dir/", "dir/sub/", "dir/sub/f.txt = 3", "p/", "p/q/", "p/q/r = 4", "tail/",
                                   "x/", "x/y.txt = 0"};
    const QStringList convertedListing = {"x/y.txt", "tail", "dir/sub/f.txt", "p/q/r"};
    const QList<Host> hosts = {
        {3, kept, keptListing},       {19, kept, keptListing},           {7, kept, keptListing},
        {0, converted, convertedListing}, {6, converted, convertedListing}, {10, converted, convertedListing},
        {11, converted, convertedListing}, {14, converted, convertedListing},
    };
    for (const Host& h : hosts) {
        SCOPED_TRACE("host " + std::to_string(h.host));
        QList<E> entries;
        for (qsizetype i = 0; i < names.size(); ++i) {
            E entry = E::file(names[i], QByteArray::number(i));
            entry.host = h.host;
            if (h.host != 3 && h.host != 19 && h.host != 7)
                entry.unixMode = 0;
            entries.append(entry);
        }
        const QString dir = TestEnvironment::makeTempDir();
        ASSERT_TRUE(writeZip(dir + "/a.zip", padded(entries)));
        const ZipEntryNames listing = ZipTool::entryNamesAtPath(dir + "/a.zip");
        ASSERT_TRUE(listing.ok);
        EXPECT_EQ(withoutPadding(listing.names), h.listing);
        expectOnAnyNumberOfLanes(dir + "/a.zip", [&](const Extracted& out, const char* lanes) {
            EXPECT_TRUE(out.ok) << lanes << ": " << qPrintable(out.error.description);
            EXPECT_EQ(out.tree, h.tree) << lanes;
        });
    }
}

// The product's own archives say they were made on UNIX: a file or folder
// whose name holds a backslash comes back as it was, from the folder form
// (plain and WinZip AES) and the entry-by-entry form. The password check
// reads a file whose name ends in a backslash as the file it is (not as a
// folder to pass over), and the payload counts it.
TEST(BackslashNames, TheProductsOwnArchivesKeepThem)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString project = dir + "/back\\slash";
    ASSERT_TRUE(writeFile(project + "/x\\y.txt", "xy"));
    ASSERT_TRUE(writeFile(project + "/tail\\", "tail"));
    ASSERT_TRUE(writeFile(project + "/d\\e/f\\", "f"));
    ASSERT_TRUE(QDir().mkpath(project + "/empty\\folder"));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(writeFile(project + "/pad/" + QString::number(i), QByteArray::number(i)));
    const QStringList tree = withoutPadding(listTree(project));
    for (const bool keepParent : {false, true}) {
        for (const QString& password : {QString(), QStringLiteral("pw")}) {
            SCOPED_TRACE(std::string(keepParent ? "with" : "without") + " its folder, "
                         + (password.isEmpty() ? "plain" : "AES"));
            const QString zip = dir + "/folder.zip";
            ASSERT_TRUE(ZipTool::createZipFileAtPath(zip, project, keepParent, -1, password, true, {}));
            if (!password.isEmpty()) {
                EXPECT_TRUE(ZipTool::isPasswordValidForArchiveAtPath(zip, password, nullptr));
                EXPECT_FALSE(ZipTool::isPasswordValidForArchiveAtPath(zip, "wrong", nullptr));
            }
            const QString root = keepParent ? QStringLiteral("back\\slash/") : QString();
            const QStringList listing = withoutPadding(ZipTool::entryNamesAtPath(zip).names);
            EXPECT_TRUE(listing.contains(root + "tail\\")) << listing.join(" | ").toStdString();
            EXPECT_TRUE(listing.contains(root + "d\\e/f\\"));
            const QString out = TestEnvironment::makeTempDir();
            ZipError error;
            testing::internal::CaptureStdout();
            EXPECT_TRUE(extractAsRestore(zip, out, password, &error)) << qPrintable(error.description);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(withoutPadding(listTree(out + "/" + root)), tree);
            EXPECT_EQ(readFile(out + "/" + root + "tail\\"), QByteArray("tail"));
        }
    }

    // Entry by entry: an encrypted file named with a backslash at its end is
    // the one entry the password check can read.
    const QString zip = dir + "/entries.zip";
    {
        ZipTool writer(zip);
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.writeData("secret data", "secret\\", -1, "pw", true));
        ASSERT_TRUE(writer.close());
    }
    EXPECT_TRUE(ZipTool::isFilePasswordProtectedAtPath(zip));
    EXPECT_TRUE(ZipTool::isPasswordValidForArchiveAtPath(zip, "pw", nullptr));
    EXPECT_FALSE(ZipTool::isPasswordValidForArchiveAtPath(zip, "wrong", nullptr));
    EXPECT_EQ(ZipTool::payloadSizeForArchiveAtPath(zip, nullptr), quint64(11));
    EXPECT_EQ(ZipTool::entryNamesAtPath(zip).names, QStringList{"secret\\"});
    // Appending copies it as it was.
    {
        ZipTool writer(zip);
        ASSERT_TRUE(writer.openForAppending());
        ASSERT_TRUE(writer.writeData("more", "more\\", -1, "pw", true));
        ASSERT_TRUE(writer.close());
    }
    EXPECT_EQ(ZipTool::entryNamesAtPath(zip).names, (QStringList{"secret\\", "more\\"}));
    const Extracted appended = extractTree(zip, dir + "/appended", "pw");
    EXPECT_TRUE(appended.ok);
    EXPECT_EQ(appended.tree, (QStringList{"more\\ = more", "secret\\ = secret data"}));
}

// A damaged archive fails with an error that names the entry and says the
// archive is damaged, on any number of lanes: never an empty error.
TEST(BackslashNames, ADamagedArchiveNamesTheEntry)
{
    const QList<E> entries = padded({E::file("good.txt", "good"), E::file("dir\\bad.txt", QByteArray(4000, 'b'))});
    const QByteArray bytes = buildZip(entries);
    const qsizetype bad = bytes.indexOf("dir\\bad.txt") - 30; // its local header
    const auto setLocal32 = [bad](QByteArray& b, int field, quint32 value) {
        qToLittleEndian(value, b.data() + bad + field);
    };
    struct Case {
        const char* label;
        std::function<void(QByteArray&)> damage;
        QString entry; // where the archive is damaged
    };
    const QList<Case> cases = {
        {"local sizes too small", [&](QByteArray& b) { setLocal32(b, 18, 100); setLocal32(b, 22, 100); },
         "dir\\bad.txt"},
        {"local sizes too large", [&](QByteArray& b) { setLocal32(b, 18, 5000); setLocal32(b, 22, 5000); },
         "dir\\bad.txt"},
        {"data changed", [&](QByteArray& b) { b[bad + 30 + 11 + 100] = 'X'; }, "dir\\bad.txt"},
        {"local header broken", [&](QByteArray& b) { b[bad] = 'X'; }, "dir\\bad.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QByteArray damaged = bytes;
        c.damage(damaged);
        const QString dir = TestEnvironment::makeTempDir();
        ASSERT_TRUE(writeFile(dir + "/a.zip", damaged));
        expectOnAnyNumberOfLanes(dir + "/a.zip", [&](const Extracted& out, const char* lanes) {
            EXPECT_FALSE(out.ok) << lanes;
            EXPECT_FALSE(out.error.description.isEmpty()) << lanes;
            EXPECT_EQ(out.error.damagedEntry, std::optional<QString>(c.entry)) << lanes;
            EXPECT_FALSE(QFile::exists(out.destination + "/dir\\bad.txt")) << lanes;
        });
    }
}
