// label: one_authority
// Where entries are written: names that clean to nothing as unzip -^ writes
// them (never under an entry number, never onto a real file of another
// name), names too long for the file system failing that entry by name and
// deep ones written (no crash, however deep), folders with their stored
// modes, and
// every failure of one entry naming it.
#include "restore/RestoreArchiveAccess.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"
#include "util/LongPaths.h"
#include "zip/ZipSupport.h"
#include "zip/ZipTool.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

using namespace wisp;
using namespace wisp::test;

namespace {

using E = FixtureEntry;

QByteArray fs(const QString& path) { return QFile::encodeName(path); }

} // namespace

// Names made only of "." and ".." segments, or ending in one, are written as
// unzip -^ writes them ("_", "__", "a/__"); ".." is dropped, never resolved,
// so "a/../b" no longer lands on the real "b"; an empty name is left out, as
// unzip leaves it out; real files named "0" and "1" keep their contents. On
// one lane and on many, in the listing as on disk.
TEST(EntryPaths, NamesThatCleanToNothingAreWrittenAsUnzipWritesThem)
{
    if (!hasTool("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    // unzip leaves an empty name out only as the first entry (after another,
    // it writes the entry under the name before it).
    const QList<E> entries = {
        E::file("", "empty name"), E::file("0", "real zero"), E::file("1", "real one"), E::file("b", "real b"),
        E::file(".", "dot"),       E::file("..", "dot dot"),  E::file("a/..", "a dot dot"),
        E::file("a/../b", "a/../b"), E::file("a/.", "a dot"), E::file("../..", "up up"),
        E::folder("./"),           E::file("/", "slash"),     E::file("c/../../d", "c up up d"),
    };
    const QString dir = TestEnvironment::makeTempDir("dots");
    const QString zip = dir + "/dots.zip";
    ASSERT_TRUE(writeZip(zip, padded(entries)));
    const ToolRun unzip = extractWithTool("unzip", zip, dir + "/unzip");
    const QStringList unzipTree = withoutPadding(byteTree(fs(dir + "/unzip")));
    EXPECT_EQ(unzipTree, (QStringList{"0 = real zero", "1 = real one", "_ = dot", "__ = up up", "a/", "a/_ = a dot",
                                      "a/__ = a dot dot", "a/b = a/../b", "b = real b", "c/", "c/d = c up up d"}))
        << unzip.output.toStdString();
    expectOnAnyNumberOfLanes(zip, [&](const Extracted& out, const char* lanes) {
        EXPECT_TRUE(out.ok) << lanes << ": " << out.error.description.toStdString();
        EXPECT_EQ(out.tree, unzipTree) << lanes;
    });
    EXPECT_EQ(withoutPadding(ZipTool::entryNamesAtPath(zip).names),
              (QStringList{"0", "1", "b", "_", "__", "a/__", "a/b", "a/_", "__", "c/d"}));
}

// A name the file system cannot hold (a part longer than a file name may
// be) fails that entry, naming it, before any of its folders is made, in the
// extraction on any number of lanes and in the pre-restore check alike. A
// deep name the file system can hold is written however deep it goes, past
// the system's path limit too: 32,767 folder levels (a 65,535-byte name), a
// path of 4,225 bytes; no crash.
TEST(EntryPaths, NamesTooLongForTheFileSystemFailThatEntry)
{
    {
        const QByteArray name = "d/" + QByteArray(300, 'L') + "/x.txt";
        const QString dir = TestEnvironment::makeTempDir("long");
        const QString zip = dir + "/long.zip";
        ASSERT_TRUE(writeZip(zip, padded({E::file(name, "too long"), E::file("after.txt", "after")})));
        expectOnAnyNumberOfLanes(zip, [&](const Extracted& out, const char* lanes) {
            EXPECT_FALSE(out.ok) << lanes;
            EXPECT_EQ(out.error.domain, ZipPosixErrorDomain) << lanes;
            EXPECT_EQ(out.error.code, ENAMETOOLONG) << lanes;
            EXPECT_EQ(out.error.failedEntry, std::optional<QString>(QString::fromLatin1(name))) << lanes;
            EXPECT_FALSE(QFileInfo::exists(out.destination + "/d")) << lanes << ": a folder of it was made";
        });
        EXPECT_FALSE(RestoreArchiveAccess::test(zip, std::nullopt, dir));
        const RestoreArchiveAccess::Outcome restore =
            RestoreArchiveAccess::extract(zip, dir + "/restore", std::nullopt);
        EXPECT_FALSE(restore.ok);
        const RestoreArchiveAccess::Failure failure = RestoreArchiveAccess::explain(zip, restore.error);
        EXPECT_EQ(failure.cause, RestoreArchiveAccess::FailureCause::EntryFailed);
        EXPECT_EQ(failure.entry, QString::fromLatin1(name));
    }

    QByteArray deepest;
    while (deepest.size() + 2 <= 65535)
        deepest += "a/";
    deepest += 'x';
    ASSERT_EQ(deepest.size(), 65535);
    QByteArray longPath = "p/";
    for (int i = 0; i < 21; ++i)
        longPath += QByteArray(200, 'b') + '/';
    longPath += 'x';
    QByteArray fits;
    for (int i = 0; i < 1500; ++i)
        fits += "a/";
    fits += "deep.txt";
    const struct {
        const char* label;
        QByteArray name;
    } deep[] = {
        {"32,767 folder levels", deepest},
        {"a path of 4,225 bytes", longPath},
        {"1,500 folder levels", fits},
    };
    for (const auto& c : deep) {
        SCOPED_TRACE(c.label);
        const QString dir = TestEnvironment::makeTempDir("deep");
        const QString zip = dir + "/deep.zip";
        ASSERT_TRUE(writeZip(zip, padded({E::file(c.name, "deep down"), E::file("after.txt", "after")})));
        for (const bool oneLane : {true, false}) {
            const QString out = dir + (oneLane ? "/one" : "/many");
            ZipError error;
            bool ok = false;
            const auto extract = [&] { ok = extractAsRestore(zip, out, {}, &error); };
            if (oneLane)
                ASSERT_TRUE(runOnOneProcessor(extract));
            else
                extract();
            EXPECT_TRUE(ok) << (oneLane ? "one lane: " : "many lanes: ") << error.description.toStdString();
            const int fd = longpaths::open(fs(out) + '/' + c.name, O_RDONLY | O_CLOEXEC);
            char contents[16] = {};
            EXPECT_EQ(fd >= 0 ? ::read(fd, contents, sizeof contents) : -1, 9) << (oneLane ? "one lane" : "many lanes");
            if (fd >= 0)
                ::close(fd);
            EXPECT_STREQ(contents, "deep down");
        }
        EXPECT_TRUE(RestoreArchiveAccess::test(zip, std::nullopt, dir));
    }
}

// Folders keep the mode the archive stores: owner read, write and search
// always, never looser than stored, the umask applied, on one lane and on
// many; a folder made on MS-DOS (no mode stored) is made as any new folder.
TEST(EntryPaths, FoldersKeepTheirStoredModes)
{
    const mode_t umask = mode_t(zipsupport::processUmask());
    const struct {
        const char* name;
        mode_t stored;
    } folders[] = {
        {"group", 0750}, {"private", 0700}, {"open", 0777}, {"readonly", 0555}, {"odd", 0310}, {"sticky", 01777},
    };
    QList<E> entries;
    for (const auto& f : folders) {
        entries << E{QByteArray(f.name) + '/', {}, quint32(S_IFDIR | f.stored)};
        entries << E::file(QByteArray(f.name) + "/inside.txt", "inside");
    }
    entries << E::madeOn(0, "dos\\", {}) << E::madeOn(0, "dos\\inside.txt", "inside");
    const QString zip = TestEnvironment::makeTempDir("modes") + "/modes.zip";
    ASSERT_TRUE(writeZip(zip, padded(entries)));
    expectOnAnyNumberOfLanes(zip, [&](const Extracted& out, const char* lanes) {
        ASSERT_TRUE(out.ok) << lanes << ": " << out.error.description.toStdString();
        const auto modeOf = [&](const char* name) {
            struct stat st;
            return ::stat(fs(out.destination + '/' + name).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
        };
        for (const auto& f : folders)
            EXPECT_EQ(modeOf(f.name), ((f.stored & 0777) | 0700) & ~umask) << lanes << ": " << f.name;
        EXPECT_EQ(modeOf("dos"), 0777 & ~umask) << lanes;
        EXPECT_EQ(readBytes(fs(out.destination + "/readonly/inside.txt")), "inside") << lanes;
    });
}

// Every failure of one entry names it as the listing shows it: a file that
// cannot be written over a folder, a folder that cannot be made over a file,
// a link that would lead out of the destination (its documented message
// kept), a name too long.
TEST(EntryPaths, EveryFailureOfAnEntryNamesIt)
{
    const struct {
        const char* label;
        QList<E> entries;
        QString entry;
        int code;
    } cases[] = {
        {"a file over a folder", {E::folder("x/"), E::file("x", "file")}, "x", EISDIR},
        {"a folder over a file", {E::file("a", "file"), E::file("a/b.txt", "under a file")}, "a/b.txt", ENOTDIR},
        {"a folder entry over a file", {E::file("a", "file"), E::folder("a/")}, "a", ENOTDIR},
        {"a link leading out", {E::link("docs/link", "../../outside")}, "docs/link",
         ZipToolErrorSymlinkEscapesTargetDirectory},
        {"a name too long", {E::file(QByteArray(256, 'n'), "long")}, QString(256, 'n'), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString zip = TestEnvironment::makeTempDir("named") + "/a.zip";
        ASSERT_TRUE(writeZip(zip, c.entries));
        const Extracted out = extractTree(zip, TestEnvironment::makeTempDir("out"));
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.error.code, c.code) << out.error.description.toStdString();
        EXPECT_EQ(out.error.failedEntry, std::optional<QString>(c.entry));
        EXPECT_EQ(out.error.damagedEntry, std::nullopt) << "not damage";
    }
    // The link's documented message stays as it is.
    const QString zip = TestEnvironment::makeTempDir("escape") + "/a.zip";
    ASSERT_TRUE(writeZip(zip, {E::link("docs/link", "../../outside")}));
    EXPECT_EQ(extractTree(zip, TestEnvironment::makeTempDir("out")).error.description,
              "Symlink escapes target directory \"~docs/link -> ../../outside\"");
}
