// label: activity
#include "store/ProjectChangeScan.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <functional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wisp;
using wisp::test::TestEnvironment;

namespace {

// A fixed moment in UTC from which the file times are counted, so results depend neither on the
// clock nor on the local time zone.
const QDateTime kBase = QDateTime(QDate(2024, 3, 1), QTime(9, 0), QTimeZone::utc());

void setTime(const QString& path, qint64 offsetSeconds)
{
    const qint64 secs = kBase.toSecsSinceEpoch() + offsetSeconds;
    struct timespec times[2] = {{secs, 0}, {secs, 0}};
    // AT_SYMLINK_NOFOLLOW sets the time of a link itself and leaves its target alone, which the
    // link tests rely on. A failed assertion here leaves this helper but not the test that called
    // it.
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << qPrintable(path);
}

// None passes no filter at all and Empty passes a set without entries; the cases below expect both
// to let files of any name count.
enum class Filter { Source, None, Empty };

struct Entry {
    const char* path;   // relative; a trailing "/" makes a folder
    qint64 offset;      // its modification time, seconds after kBase
    const char* linkTo = nullptr; // makes a symbolic link to this absolute-ish target (relative to the test root)
};

// Builds the tree under a fresh folder; every folder (the root included) gets
// kBase as its time after the files are in place, so only file times stand out.
QString buildTree(const std::vector<Entry>& entries, const QString& outside = {})
{
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("scan"));
    for (const Entry& e : entries) {
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(e.path);
        if (e.linkTo) {
            QDir().mkpath(QFileInfo(path).path());
            EXPECT_TRUE(QFile::link(outside + QLatin1Char('/') + QString::fromUtf8(e.linkTo), path));
        } else if (path.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
        } else {
            QDir().mkpath(QFileInfo(path).path());
            EXPECT_TRUE(wisp::test::writeFile(path, "x"));
        }
    }
    // Times are set in a second pass, when the tree is complete. The offset of an entry ending in
    // "/" is not used, since folders are reset to kBase below.
    for (const Entry& e : entries) {
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(e.path);
        if (!path.endsWith(QLatin1Char('/')))
            setTime(path, e.offset);
    }
    // Folders last, deepest first, so setting a child never moves a parent.
    QStringList folders;
    // NoSymLinks keeps the walk inside this tree; following a linked folder would reset times in
    // the tree it points to.
    std::function<void(const QString&)> collect = [&](const QString& dir) {
        for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
            collect(fi.absoluteFilePath());
        // Added after its subfolders, so the deepest folders come first and the root last.
        folders << dir;
    };
    collect(root);
    for (const QString& f : folders)
        setTime(f, 0);
    return root;
}

std::optional<QSet<QString>> filterFor(Filter f)
{
    switch (f) {
    case Filter::Source: return sourceFileExtensionSet();
    case Filter::Empty: return QSet<QString>();
    case Filter::None: break;
    }
    return std::nullopt;
}

struct Case {
    const char* name;
    std::vector<Entry> entries;
    Filter filter;
    int maxDepth;
    int maxFiles;
    // A value of 0 means that no file raised the result above the folder's own time.
    qint64 expectedOffset; // seconds after kBase
};

} // namespace

TEST(ProjectChangeScan, MissingFolderGivesNothingAndEmptyFolderGivesItsOwnTime)
{
    const QString root = TestEnvironment::makeTempDir();
    EXPECT_FALSE(latestModificationDate(root + QStringLiteral("/gone"), 4, 6000, sourceFileExtensionSet()));
    EXPECT_FALSE(latestModificationDate(QString(), 4, 6000));

    const QString empty = buildTree({});
    EXPECT_EQ(latestModificationDate(empty, 4, 6000, sourceFileExtensionSet()), kBase);
}

TEST(ProjectChangeScan, BoundsAndFilters)
{
    // Each row gives the tree, the filter, the depth limit, the entry cap and the expected offset.
    // Files directly in the root are at level 1, so a/b/c/d.swift is at level 4 and a/b/c.swift
    // lies beyond a limit of 2. With a cap of 2, folder a uses one entry and a/x.swift the other,
    // giving 100 before b.swift is reached. Hidden entries use up nothing, so with a cap of 1
    // b.swift still counts after .a.swift.
    const std::vector<Case> cases = {
        {"file without extension, source filter", {{"README", 100}}, Filter::Source, 4, 6000, 0},
        {"file without extension, no filter", {{"README", 100}}, Filter::None, 4, 6000, 100},
        {"file without extension, empty filter", {{"README", 100}}, Filter::Empty, 4, 6000, 100},
        {"upper-case extension counts", {{"App.SWIFT", 100}}, Filter::Source, 4, 6000, 100},
        {"other extension ignored", {{"logo.png", 100}, {"main.cpp", 50}}, Filter::Source, 4, 6000, 50},
        {"latest of several", {{"a.py", 30}, {"sub/b.py", 70}, {"sub/deep/c.py", 40}}, Filter::Source, 4, 6000, 70},
        {"skipped folders never entered",
         {{"node_modules/a.js", 100}, {"src/DerivedData/b.swift", 200}, {"Pods/c.h", 300}, {"main.c", 10}},
         Filter::Source, 4, 6000, 10},
        {"skipped names match case exactly", {{"Node_Modules/a.js", 100}, {"deriveddata/b.swift", 200}},
         Filter::Source, 4, 6000, 200},
        {"level 4 examined", {{"a/b/c/d.swift", 100}}, Filter::Source, 4, 6000, 100},
        {"level 5 never examined", {{"a/b/c/d/e.swift", 100}}, Filter::Source, 4, 6000, 0},
        {"smaller depth", {{"a/b/c.swift", 100}, {"top.swift", 20}}, Filter::Source, 2, 6000, 20},
        {"entry cap 1: first file only", {{"a.swift", 100}, {"b.swift", 200}}, Filter::Source, 4, 1, 100},
        {"entry cap 1: a folder uses it up", {{"a/x.swift", 100}, {"b.swift", 200}}, Filter::Source, 4, 1, 0},
        {"entry cap counts other extensions", {{"a.png", 300}, {"b.swift", 200}}, Filter::Source, 4, 1, 0},
        {"entry cap counts skipped folders", {{"Pods/x.h", 300}, {"z.swift", 200}}, Filter::Source, 4, 1, 0},
        {"entry cap reaches into folders", {{"a/x.swift", 100}, {"b.swift", 200}}, Filter::Source, 4, 2, 100},
        {"cap zero keeps folder time", {{"a.swift", 100}}, Filter::Source, 4, 0, 0},
        {"hidden entries never examined", {{".secret.swift", 100}, {".config/x.swift", 200}, {".hidden/", 0}},
         Filter::Source, 4, 6000, 0},
        {"hidden entries use no cap", {{".a.swift", 100}, {"b.swift", 200}}, Filter::Source, 4, 1, 200},
        {"equal dates", {{"a.swift", 0}, {"b.swift", 0}}, Filter::Source, 4, 6000, 0},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, as the rows share the same assertions.
        SCOPED_TRACE(c.name);
        const QString root = buildTree(c.entries);
        const auto result = latestModificationDate(root, c.maxDepth, c.maxFiles, filterFor(c.filter));
        // Stops before the empty optional would be read below.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->toSecsSinceEpoch() - kBase.toSecsSinceEpoch(), c.expectedOffset);
    }
}

TEST(ProjectChangeScan, LinksAreNotFollowed)
{
    // A folder elsewhere with a fresh source file, linked into the project.
    const QString outside = buildTree({{"fresh.swift", 5000}, {"sub/also.swift", 6000}});
    // Links lib to the outside tree as a whole, with 50 as the link's own time. Following it would
    // give 5000 or 6000, far from the values expected here.
    const QString root = buildTree({{"lib", 50, "."}, {"one.swift", 10}}, outside);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/lib")).isSymLink());

    // The link's own time counts as an entry's where no filter applies.
    EXPECT_EQ(latestModificationDate(root, 4, 6000)->toSecsSinceEpoch() - kBase.toSecsSinceEpoch(), 50);
    // The name lib has no extension, so the source filter drops the link and one.swift decides
    // with 10.
    EXPECT_EQ(latestModificationDate(root, 4, 6000, sourceFileExtensionSet())->toSecsSinceEpoch()
                  - kBase.toSecsSinceEpoch(),
              10);

    // A link to a single file outside: the link is examined, not the file.
    const QString root2 = buildTree({{"ext.swift", 70, "fresh.swift"}}, outside);
    // The link's own name passes the filter and its own time of 70 is taken, not the 5000 of the
    // file it points to.
    EXPECT_EQ(latestModificationDate(root2, 4, 6000, sourceFileExtensionSet())->toSecsSinceEpoch()
                  - kBase.toSecsSinceEpoch(),
              70);
}

TEST(ProjectChangeScan, FolderOwnTimeTakesPartAndFixedLists)
{
    // The file is 500 seconds older than its folder. The later of the two wins, so the folder's
    // time is the result.
    const QString root = buildTree({{"a.swift", -500}});
    EXPECT_EQ(latestModificationDate(root, 4, 6000, sourceFileExtensionSet()), kBase);

    // Pins the size of both lists and the ends of the ordered one, so adding or removing an entry
    // has to be matched here.
    EXPECT_EQ(sourceFileExtensions().size(), 40);
    EXPECT_EQ(sourceFileExtensions().first(), QStringLiteral("swift"));
    EXPECT_EQ(sourceFileExtensions().last(), QStringLiteral("md"));
    EXPECT_EQ(skippedScanDirectories().size(), 8);
    EXPECT_TRUE(skippedScanDirectories().contains(QStringLiteral(".build")));
}
