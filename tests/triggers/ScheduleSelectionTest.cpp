// label: schedule
// The two filters of a scheduled run: the projects picked in the settings, and
// the projects changed since their last backup (real folders, set times).
#include "support/ScheduleTestSupport.h"
#include "support/TestEnvironment.h"

#include "store/ProjectChangeScan.h"
#include "triggers/ScheduledProjectSelection.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Tests the two filters on their own, without a ScheduleManager: filterPriorityProjects on lists
// of names, and filterChangedProjects first on folders with set modification times, then with a
// scan function that records its calls. The change filter compares the newest time found with the
// project's last backup and wants more than one second between them. It asks for source files
// first and for files of any kind only if that gave no newer one. The folder tests depend on
// makeFolder setting all times after the files are written.
QStringList names(const QList<ProjectPtr>& projects)
{
    QStringList result;
    for (const ProjectPtr& p : projects)
        result << p->name.value_or(QStringLiteral("<none>"));
    return result;
}

// Splits the milliseconds into seconds and nanoseconds: a time 1500 ms after a full second becomes
// 1 s and 500,000,000 ns. Access and modification time get the same value, and a symbolic link
// would be changed itself, not its target.
void setModificationTime(const QString& path, const QDateTime& time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = ms / 1000;
    times[0].tv_nsec = (ms % 1000) * 1'000'000;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toLocal8Bit().constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

// A project folder whose every entry is an hour older than `lastBackup`,
// except `changed` (relative path), which gets `changedAt`.
QString makeFolder(const QDateTime& lastBackup, const QStringList& files, const QString& changed = {},
                   const QDateTime& changedAt = {})
{
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("project"));
    for (const QString& file : files) {
        QDir().mkpath(QFileInfo(root + QLatin1Char('/') + file).absolutePath());
        writeFile(root + QLatin1Char('/') + file, "x");
    }
    // Far enough back that neither the files nor the folders just created can count as changed.
    const QDateTime old = lastBackup.addSecs(-3600);
    QStringList all{root};
    for (const QString& file : files) {
        // Collects the folders on the way as well: "a/b/logo.png" adds a, a/b and a/b/logo.png.
        // Creating the files gave these folders the current time, which would otherwise be newer
        // than the last backup.
        QString part = root;
        for (const QString& component : file.split(QLatin1Char('/'))) {
            part += QLatin1Char('/') + component;
            if (!all.contains(part))
                all << part;
        }
    }
    for (const QString& path : all)
        setModificationTime(path, old);
    // Comes last, or the loop above would set this entry back to the old time.
    if (!changed.isEmpty())
        setModificationTime(root + QLatin1Char('/') + changed, changedAt);
    return root;
}

const QDateTime kLastBackup = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());

} // namespace

// Names must match in case and in trailing spaces, so "alpha" and "Alpha " are not taken for
// "Alpha". Projects sharing a picked name all pass, and a picked name that nobody carries is
// ignored.
TEST(PrioritySelection, OnlyListedNamesPassInInputOrder)
{
    const ProjectPtr alpha = makeProject(QStringLiteral("Alpha"));
    const ProjectPtr alphaLower = makeProject(QStringLiteral("alpha"));
    const ProjectPtr alphaSpace = makeProject(QStringLiteral("Alpha "));
    const ProjectPtr beta = makeProject(QStringLiteral("Beta"));
    const ProjectPtr beta2 = makeProject(QStringLiteral("Beta"));
    auto nameless = makeProject(QString());
    // Leaves the project with no name at all, which differs from an empty one: it must not match
    // even when the picked list contains an empty string.
    nameless->name.reset();
    const QList<ProjectPtr> all{beta, alphaLower, nameless, alpha, alphaSpace, beta2};

    EXPECT_TRUE(filterPriorityProjects(all, {}).isEmpty());
    EXPECT_EQ(names(filterPriorityProjects(all, {QStringLiteral("Alpha")})), QStringList{QStringLiteral("Alpha")});
    EXPECT_EQ(names(filterPriorityProjects(all, {QStringLiteral("Alpha"), QStringLiteral("Beta"),
                                                 QStringLiteral("Nobody")})),
              (QStringList{QStringLiteral("Beta"), QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    EXPECT_TRUE(filterPriorityProjects({nameless}, {QString()}).isEmpty());
    // Canonically equivalent spellings are the same name.
    const ProjectPtr composed = makeProject(QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(filterPriorityProjects({composed}, {QStringLiteral("Cafe\u0301")}).size(), 1);
}

// A project never backed up passes without a look at its folder, which does not exist here. The
// same path with a backup date yields no time to compare, so that project is dropped, as is one
// without a path.
TEST(ChangedSelection, ProjectsWithoutPathOrWithoutBackup)
{
    auto noPath = makeProject(QStringLiteral("NoPath"));
    auto neverBackedUp = makeProject(QStringLiteral("Never"), QStringLiteral("/does/not/exist"));
    auto unreadable = makeProject(QStringLiteral("Gone"), QStringLiteral("/does/not/exist"));
    unreadable->lastBackupDate = kLastBackup;
    EXPECT_EQ(names(filterChangedProjects({noPath, neverBackedUp, unreadable})), QStringList{QStringLiteral("Never")});
}

TEST(ChangedSelection, OneSecondMarginAndTheSecondScan)
{
    struct Case {
        const char* what;
        QStringList files;
        QString changed;
        // Milliseconds, so that 1000 and 1500 can stand on either side of the margin. Has no
        // effect when `changed` is empty.
        qint64 changedMsAfterBackup;
        bool passes;
    };
    // Depth counts the file itself: a/b/c/main.py is at 4, the limit of the source scan. An image
    // is seen only by the second scan, which ends at 3, so a/b/logo.png is found and
    // a/b/c/logo.png is not.
    const QList<Case> cases{
        {"nothing changed", {QStringLiteral("src/main.cpp")}, {}, 0, false},
        {"source exactly 1.0 s newer", {QStringLiteral("src/main.cpp")}, QStringLiteral("src/main.cpp"), 1000, false},
        {"source 1.5 s newer", {QStringLiteral("src/main.cpp")}, QStringLiteral("src/main.cpp"), 1500, true},
        {"source at depth 4", {QStringLiteral("a/b/c/main.py")}, QStringLiteral("a/b/c/main.py"), 60000, true},
        {"image only, depth 3", {QStringLiteral("src/main.cpp"), QStringLiteral("a/b/logo.png")},
         QStringLiteral("a/b/logo.png"), 60000, true},
        {"image only, depth 4", {QStringLiteral("src/main.cpp"), QStringLiteral("a/b/c/logo.png")},
         QStringLiteral("a/b/c/logo.png"), 60000, false},
    };
    for (const Case& c : cases) {
        const QString folder = makeFolder(kLastBackup, c.files, c.changed, kLastBackup.addMSecs(c.changedMsAfterBackup));
        auto project = makeProject(QStringLiteral("P"), folder);
        project->lastBackupDate = kLastBackup;
        EXPECT_EQ(filterChangedProjects({project}).size(), c.passes ? 1 : 0) << c.what;
    }
}

TEST(ChangedSelection, SourceScanFirstThenEveryFile)
{
    struct Call {
        int depth;
        int maxFiles;
        bool sourceOnly;
    };
    QList<Call> calls;
    std::optional<QDateTime> sourceAnswer;
    std::optional<QDateTime> anyAnswer;
    // Reads both answers by reference, so each step below can change them without building a new
    // function. An extension set marks the source scan; the scan of all files comes without one.
    const ChangeScanFunction scan = [&](const QString&, int depth, int maxFiles,
                                        const std::optional<QSet<QString>>& extensions) {
        calls << Call{depth, maxFiles, extensions.has_value()};
        if (extensions) {
            EXPECT_EQ(*extensions, sourceFileExtensionSet());
            return sourceAnswer;
        }
        return anyAnswer;
    };
    auto project = makeProject(QStringLiteral("P"), QStringLiteral("/p"));
    project->lastBackupDate = kLastBackup;

    // Five seconds are past the margin, so the source scan alone decides and a second call would
    // be wasted work.
    sourceAnswer = kLastBackup.addSecs(5);
    EXPECT_EQ(filterChangedProjects({project}, scan).size(), 1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].depth, 4);
    EXPECT_EQ(calls[0].maxFiles, 6000);
    EXPECT_TRUE(calls[0].sourceOnly);

    calls.clear();
    // With no source file found, the filter has to go on to the second scan, whose shorter limits
    // are checked here.
    sourceAnswer.reset();
    anyAnswer = kLastBackup.addSecs(5);
    EXPECT_EQ(filterChangedProjects({project}, scan).size(), 1);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].depth, 3);
    EXPECT_EQ(calls[1].maxFiles, 3000);
    EXPECT_FALSE(calls[1].sourceOnly);

    calls.clear();
    // Exactly one second is not enough for the second scan either. Both scans have run by then,
    // and the project is left out.
    anyAnswer = kLastBackup.addSecs(1);
    EXPECT_TRUE(filterChangedProjects({project}, scan).isEmpty());
    EXPECT_EQ(calls.size(), 2);
}
