// label: timeline_view
#include "ui/timeline/ArchivePreviewModel.h"

#include "store/LanguageManager.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"
#include "util/FileNameBytes.h"
#include "zip/ZipTool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// An empty archive path makes a failed record, as success is derived from it. The record carries
// no password, so a preview has to manage without one.
BackupRecord recordFor(const QString& archive)
{
    BackupRecord r;
    r.id = QUuid::createUuid();
    r.projectName = QStringLiteral("Demo");
    r.backupPath = archive;
    r.timestamp = QDateTime(QDate(2025, 3, 7), QTime(9, 41), QTimeZone::utc());
    r.success = !archive.isEmpty();
    return r;
}

// Turns the asynchronous load into a plain call: the callback fills result while waitUntil waits
// for it, for up to 30 seconds. After a timeout the result is empty, so callers assert on it
// before they use it.
std::optional<ArchivePreviewModel> previewOf(const QString& archive)
{
    QObject context;
    std::optional<ArchivePreviewModel> result;
    ArchivePreviewModel::load(recordFor(archive), &context, [&](const ArchivePreviewModel& p) { result = p; });
    waitUntil([&] { return result.has_value(); }, 30000);
    return result;
}

// Keeps the process's temporary folder private to one test, so it can tell
// whether a preview left anything there.
class PrivateTemporaryFolder {
public:
    // The order matters: the old value is saved and the folder made while TMPDIR is still
    // unchanged, and only then does the body point TMPDIR at the new folder. Members are
    // initialised in the order of their declaration, m_previous first.
    PrivateTemporaryFolder() : m_previous(qgetenv("TMPDIR")), m_path(TestEnvironment::makeTempDir("tmp"))
    {
        qputenv("TMPDIR", QFile::encodeName(m_path));
    }
    // Being in the destructor, this also runs when a failed ASSERT leaves the test early, so later
    // tests do not inherit the private folder.
    ~PrivateTemporaryFolder() { qputenv("TMPDIR", m_previous); }
    QStringList contents() const
    {
        // Hidden and system entries are included so that a dot file or a broken link counts as a
        // leftover. Without NoDotAndDotDot the list would never be empty.
        return QDir(m_path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private:
    QByteArray m_previous;
    QString m_path;
};

} // namespace

TEST(ArchivePreviewModel, ListsTheTopLevelNamesOfArchivesTheEngineWrote)
{
    PrivateTemporaryFolder temporary;
    const QString dir = TestEnvironment::makeTempDir("preview");
    const QString project = dir + "/Demo";
    writeFile(project + "/src/main.c", "int main;\n");
    writeFile(project + "/src/util/x.c", "x\n");
    writeFile(project + "/README.md", "readme\n");
    writeFile(project + "/.DS_Store", "ds\n");
    // Only the name says zip here; the preview must list it as an ordinary entry.
    writeFile(project + "/vendor.zip", "an inner archive stays a file\n");
    // With true as the last argument the entries sit under the project's folder, so the preview
    // shows just "Demo". With false they are relative to it, and the folder's own children are at
    // the top.
    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/root.zip", project, true));
    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/relative.zip", project, false));
    // Encrypted with a password that the preview is never given. Its names can still be listed,
    // because zip encryption of this kind covers the contents and not the entry names.
    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/aes.zip", project, false, -1, "secret", true, nullptr));

    // A real inner archive and macOS resource forks at the root.
    const QString inner = dir + "/inner.zip";
    ASSERT_TRUE(writeZip(inner, {FixtureEntry::file("inside.txt", "i")}));
    // The entries are out of alphabetical order so that the result shows the archive's order.
    // Everything under __MACOSX must vanish from the names, while .DS_Store stays.
    ASSERT_TRUE(writeZip(dir + "/mac.zip", {FixtureEntry::file("__MACOSX/._a.txt", "fork"),
                                            FixtureEntry::file("b.txt", "b"),
                                            FixtureEntry::file(".DS_Store", "ds"),
                                            FixtureEntry::file("__MACOSX/._b.txt", "fork"),
                                            FixtureEntry::file("a.txt", "a"),
                                            FixtureEntry::file("nested.zip", readFile(inner))}));

    const struct {
        const char* archive;
        QStringList names; // sorted where the writer's order is not fixed
        bool sorted;
    } cases[] = {
        {"root.zip", {"Demo"}, false},
        {"relative.zip", {".DS_Store", "README.md", "src", "vendor.zip"}, true},
        {"aes.zip", {".DS_Store", "README.md", "src", "vendor.zip"}, true},
        {"mac.zip", {"b.txt", ".DS_Store", "a.txt", "nested.zip"}, false},
    };
    for (const auto& c : cases) {
        const auto preview = previewOf(dir + "/" + c.archive);
        ASSERT_TRUE(preview) << c.archive;
        EXPECT_TRUE(preview->isAvailable()) << c.archive;
        QStringList names = preview->names();
        // Sorting only where the table asks for it keeps the order check for mac.zip. The sort is
        // by character code: the dot comes first, then capitals, then small letters.
        if (c.sorted)
            names.sort();
        EXPECT_EQ(names, c.names) << c.archive;
    }
    EXPECT_EQ(temporary.contents(), QStringList()) << "a preview writes nothing";
}

TEST(ArchivePreviewModel, ArchivesThatCannotBeListedSaySo)
{
    const QString dir = TestEnvironment::makeTempDir("preview");
    writeFile(dir + "/notes.zip", "plain text, not an archive\n");
    // Three different failures: a record with no path, a path with no file, and a file that is no
    // archive. Each must still reach the callback, or previewOf() would time out and return
    // nothing.
    for (const QString& archive : {QString(), dir + "/missing.zip", dir + "/notes.zip"}) {
        const auto preview = previewOf(archive);
        ASSERT_TRUE(preview);
        EXPECT_FALSE(preview->isAvailable()) << archive.toStdString();
        EXPECT_TRUE(preview->names().isEmpty());
    }
    EXPECT_EQ(ArchivePreviewModel::unavailableText(), localized("timeline_preview_unavailable"));
    // The comparison above would also hold if both sides gave back the bare key. This one shows
    // that a translation exists.
    EXPECT_NE(ArchivePreviewModel::unavailableText(), "timeline_preview_unavailable");
}

TEST(ArchivePreviewModel, TopLevelNamesOncePerNameInArchiveOrder)
{
    // "b/1" gives b, "a" gives a, "b/2" repeats b, "c/d/e" gives c, and the last two are repeats.
    // The first appearance decides the place.
    EXPECT_EQ(ArchivePreviewModel::topLevelNames({"b/1", "a", "b/2", "c/d/e", "a", "b"}),
              QStringList({"b", "a", "c"}));
    EXPECT_EQ(ArchivePreviewModel::topLevelNames({}), QStringList());
    // Names that are not UTF-8 (the listing keeps their bytes) show U+FFFD
    // for those bytes, each name once.
    const QString e9 = fileNameText("caf\xE9"), e8 = fileNameText("caf\xE8");
    // Repeats are found by the original bytes, before they are replaced for display. The two e9
    // paths merge into one name, while e8 stays separate although both end up looking the same.
    EXPECT_EQ(ArchivePreviewModel::topLevelNames({e9 + "/a", e8, e9 + "/b"}),
              QStringList({QStringLiteral("caf\uFFFD"), QStringLiteral("caf\uFFFD")}));
    // A name that holds a line break or a tab stays on its row's one line.
    EXPECT_EQ(ArchivePreviewModel::topLevelNames({"two\nlines/a", "tab\there"}),
              QStringList({QStringLiteral(R"(two\nlines)"), QStringLiteral(R"(tab\there)")}));
}

TEST(ArchivePreviewModel, TheGuiThreadKeepsRunningWhileALargeArchiveIsListed)
{
    const QString dir = TestEnvironment::makeTempDir("preview");
    QList<FixtureEntry> entries;
    // i % 7 spreads the files over folder0 to folder6, so 60000 entries come down to seven names.
    // The large number is what makes the listing last long enough for the timer to be seen firing.
    for (int i = 0; i < 60000; ++i)
        entries << FixtureEntry::file(QByteArray("folder") + QByteArray::number(i % 7) + "/file" + QByteArray::number(i), "x");
    ASSERT_TRUE(writeZip(dir + "/large.zip", entries));

    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QObject context;
    std::optional<ArchivePreviewModel> result;
    // -1 means that the callback has not run, which cannot be mistaken for a count of zero ticks.
    int ticksBeforeResult = -1;
    QElapsedTimer clock;
    clock.start();
    ArchivePreviewModel::load(recordFor(dir + "/large.zip"), &context, [&](const ArchivePreviewModel& p) {
        // The count is taken inside the callback, because the timer goes on firing until the wait
        // notices the result, and those ticks would prove nothing.
        ticksBeforeResult = ticks;
        result = p;
    });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 60000));
    EXPECT_EQ(result->names().size(), 7);
    // The listing took a while, and the timer kept firing through it.
    EXPECT_GE(ticksBeforeResult, 3) << clock.elapsed() << " ms";
}
