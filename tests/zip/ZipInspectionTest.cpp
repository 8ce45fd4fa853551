// label: zip
#include "zip/ZipTool.h"

#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

// ZipTool's static queries are put to small archives built in temporary folders: whether one needs
// a password, whether a password fits, and how large its contents are. The answer and the error
// are kept apart: a wrong password gives false with a null error, while an archive that cannot be
// opened gives false or 0 with the error filled in. The last test needs no archive and feeds fixed
// values to the helpers for text, paths, entry names and dates.
TEST(ZipInspection, EmptyAndMissingArchives)
{
    const QString dir = TestEnvironment::makeTempDir();
    ASSERT_TRUE(writeZip(dir + "/empty.zip", {}));
    ZipError error;
    EXPECT_FALSE(ZipTool::isFilePasswordProtectedAtPath(dir + "/empty.zip"));
    // With no entry to check it against, any password is accepted.
    EXPECT_TRUE(ZipTool::isPasswordValidForArchiveAtPath(dir + "/empty.zip", QStringLiteral("any"), &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(ZipTool::payloadSizeForArchiveAtPath(dir + "/empty.zip", &error), 0u);
    EXPECT_TRUE(error.isNull());

    // Without an error argument a missing archive looks just like an unprotected one; only the
    // error of the calls below tells them apart.
    EXPECT_FALSE(ZipTool::isFilePasswordProtectedAtPath(dir + "/missing.zip"));
    EXPECT_FALSE(ZipTool::isPasswordValidForArchiveAtPath(dir + "/missing.zip", QStringLiteral("any"), &error));
    EXPECT_EQ(error.domain, ZipToolErrorDomain);
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.description, "failed to open zip file");
    // Cleared so that the -1 checked below must come from the size query and not from the password
    // check before it.
    error = ZipError();
    EXPECT_EQ(ZipTool::payloadSizeForArchiveAtPath(dir + "/missing.zip", &error), 0u);
    EXPECT_EQ(error.code, -1);
}

TEST(ZipInspection, PasswordsOnAesAndTraditionalArchives)
{
    const QString dir = TestEnvironment::makeTempDir();
    writeFile(dir + "/src/a.txt", "some contents to protect\n");
    writeFile(dir + "/src/b.txt", QByteArray(5000, 'b'));
    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/plain.zip", dir + "/src"));
    for (const bool aes : {true, false}) {
        const QString zip = dir + (aes ? "/aes.zip" : "/crypto.zip");
        ASSERT_TRUE(ZipTool::createZipFileAtPath(zip, dir + "/src", false, 6, QStringLiteral("right"), aes, nullptr));
        ZipError error;
        EXPECT_TRUE(ZipTool::isFilePasswordProtectedAtPath(zip));
        EXPECT_TRUE(ZipTool::isPasswordValidForArchiveAtPath(zip, QStringLiteral("right"), &error));
        EXPECT_TRUE(error.isNull());
        // The null string stands for a password that was not given, and is refused in the same way
        // as a wrong one.
        for (const QString& wrong : {QStringLiteral("wrong"), QString()}) {
            EXPECT_FALSE(ZipTool::isPasswordValidForArchiveAtPath(zip, wrong, &error)) << aes;
            EXPECT_TRUE(error.isNull()) << qPrintable(error.description);
        }
        // The sizes are those before compression, 25 bytes of text and 5000 of 'b', and are found
        // without a password.
        EXPECT_EQ(ZipTool::payloadSizeForArchiveAtPath(zip, &error), 25u + 5000u);
    }
    EXPECT_FALSE(ZipTool::isFilePasswordProtectedAtPath(dir + "/plain.zip"));
    ZipError error;
    EXPECT_TRUE(ZipTool::isPasswordValidForArchiveAtPath(dir + "/plain.zip", QStringLiteral("whatever"), &error));
}

// Traditional encryption checks one header byte, so about one wrong password in
// 256 passes it; the entry is read to its end, so none is accepted. An empty
// entry first (nothing to check but that byte) does not decide the test.
TEST(ZipInspection, NoWrongTraditionalPasswordIsAccepted)
{
    const QString dir = TestEnvironment::makeTempDir();
    writeFile(dir + "/src/0-empty.txt", QByteArray());
    writeFile(dir + "/src/a.txt", "checked to the end\n");
    const QString ours = dir + "/crypto.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(ours, dir + "/src", false, 6, QStringLiteral("right"), false, nullptr));
    // Info-ZIP encrypts the empty file as well (we store it in clear).
    const QString infoZip = dir + "/info-zip.zip";
    ASSERT_TRUE(hasTool("zip"));
    // Run inside the source folder so that the entries carry bare names; the empty file is named
    // first to make it the first entry.
    ASSERT_EQ(runTool("zip", {"-q", "-P", "right", infoZip, "0-empty.txt", "a.txt"}, dir + "/src").exitCode, 0);
    const QList<ListedEntry> entries = listZip(infoZip);
    // The case rests on an encrypted empty entry standing first, so that is confirmed before any
    // password is tried.
    ASSERT_EQ(entries.size(), 2);
    ASSERT_EQ(entries[0].name, "0-empty.txt");
    ASSERT_TRUE(entries[0].encrypted);
    for (const QString& zip : {ours, infoZip}) {
        EXPECT_TRUE(ZipTool::isPasswordValidForArchiveAtPath(zip, QStringLiteral("right"), nullptr));
        int accepted = 0;
        // At one in 256, about eight of 2000 wrong passwords get past the header byte, so a check
        // that stopped there would almost surely be caught.
        for (int i = 0; i < 2000; ++i) {
            ZipError error;
            if (ZipTool::isPasswordValidForArchiveAtPath(zip, QStringLiteral("wrong%1").arg(i), &error))
                ++accepted;
            EXPECT_TRUE(error.isNull());
        }
        EXPECT_EQ(accepted, 0) << qPrintable(zip);
    }
}

TEST(ZipInspection, EncryptedFoldersOnlyAcceptAnyPassword)
{
    const QString dir = TestEnvironment::makeTempDir();
    FixtureEntry folder = FixtureEntry::folder("locked/");
    // The folder is flagged as encrypted but has no data to test a password on, and the one file
    // is in clear, so nothing can refuse a password.
    folder.encryptedFlag = true;
    ASSERT_TRUE(writeZip(dir + "/folders.zip", {folder, FixtureEntry::file("open.txt", "12345")}));
    ZipError error;
    EXPECT_TRUE(ZipTool::isPasswordValidForArchiveAtPath(dir + "/folders.zip", QStringLiteral("any"), &error));
    EXPECT_EQ(ZipTool::payloadSizeForArchiveAtPath(dir + "/folders.zip", &error), 5u);
}

TEST(ZipInspection, TextHelpers)
{
    EXPECT_EQ(ZipTool::base64RFC4648("abc"), "YWJj");
    // The bits of FB FF split into 62, 63 and 60, which gives "-", "_" and "8": the URL-safe
    // alphabet, with the padding kept.
    EXPECT_EQ(ZipTool::base64RFC4648(QByteArray::fromHex("fbff")), "-_8=");
    EXPECT_EQ(ZipTool::hexString(QByteArray::fromHex("00ab7f")), "00AB7F");

    struct Case {
        const char* name;
        const char* clean;
    };
    // Parent steps are dropped, not resolved, so "a/../../b" keeps its "a". A last part that is
    // "." or ".." turns into underscores instead, while after a closing slash the last part is
    // empty and "a/../" is just "a". Backslashes count as separators, and percent escapes are not
    // decoded.
    const Case cases[] = {
        {"a/b/c.txt", "a/b/c.txt"},   {"../../evil.txt", "evil.txt"}, {"/etc/passwd", "etc/passwd"},
        {"a/../../b", "a/b"},         {"a/./b//c/", "a/b/c"},         {"..\\..\\win.txt", "win.txt"},
        {"../..", "__"},              {"./", ""},                     {"a/..", "a/__"},
        {".", "_"},                   {"a/.", "a/_"},                 {"a/../", "a"},
        {"%2e%2e/x", "%2e%2e/x"},     {"...", "..."},                 {"dir/..hidden", "dir/..hidden"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZipTool::sanitizedPath(QString::fromUtf8(c.name)), QString::fromUtf8(c.clean)) << c.name;

    EXPECT_EQ(ZipTool::filenameString("caf\x82", 0x0014, 0), QString::fromUtf8("café"));       // MS-DOS: CP437
    EXPECT_EQ(ZipTool::filenameString("caf\xc3\xa9", 0x031E, 0), QString::fromUtf8("café"));  // UNIX: UTF-8
    // The 0x0800 flag marks the name as UTF-8 and outweighs the MS-DOS host, which would otherwise
    // mean CP437.
    EXPECT_EQ(ZipTool::filenameString("caf\xc3\xa9", 0x0014, 0x0800), QString::fromUtf8("café"));

    // 2021-03-04 05:06:08 in the current zone (UTC in tests), and back.
    const quint32 dos = (41u << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (6u << 5) | 4u;
    // Years count from 1980 and seconds in steps of two, so 41 is 2021 and the last 4 is 8
    // seconds; an odd second would not survive the way back.
    const QDateTime date = ZipTool::dateWithMSDOSFormat(dos);
    EXPECT_EQ(date.toUTC(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8), Qt::UTC));
    EXPECT_EQ(ZipTool::msdosDateFromDate(date), dos);
    // A date before 1980 has no MS-DOS form and gives 0.
    EXPECT_EQ(ZipTool::msdosDateFromDate(QDateTime(QDate(1975, 1, 1), QTime(0, 0), Qt::UTC)), 0u);
}
