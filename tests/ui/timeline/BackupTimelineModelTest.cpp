// label: timeline_view
#include "ui/timeline/BackupTimelineModel.h"

#include "backup/BackupManager.h"
#include "fakes/FakeNotificationCenter.h"
#include "store/LanguageManager.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// A fixed UTC instant, so the results do not depend on the clock or the time zone. Records made
// with the same minutesAgo get exactly equal timestamps, which the sort test needs for its ties.
const QDateTime base(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());

// A failed record has an empty backup path, a size of 0 whatever was passed, and an error message.
// For example, record("A", 3, 0, false) is a failure at 11:57. Each call makes a new id, so two
// records with the same project and time can still be told apart.
BackupRecord record(const QString& project, int minutesAgo, qint64 size = 1000, bool success = true)
{
    BackupRecord r;
    r.id = QUuid::createUuid();
    r.projectName = project;
    r.sourcePath = "/src/" + project;
    r.backupPath = success ? "/b/" + project + ".zip" : QString();
    r.timestamp = base.addSecs(-60 * minutesAgo);
    r.fileSize = success ? size : 0;
    r.success = success;
    if (!success)
        r.errorMessage = QStringLiteral("disk full");
    return r;
}

// Tests compare ids in order, because project names repeat and would not show which of two records
// came first.
QList<QUuid> ids(const QList<BackupRecord>& records)
{
    QList<QUuid> out;
    for (const BackupRecord& r : records)
        out << r.id;
    return out;
}

// The choice without a project is written as "<all>" and not as its translated label, so it cannot
// be confused with a project that has that label as its name.
QStringList optionNames(const BackupTimelineModel& model)
{
    QStringList names;
    for (const auto& choice : model.projectOptions())
        names << (choice ? *choice : QStringLiteral("<all>"));
    return names;
}

} // namespace

TEST(BackupTimelineModel, ProjectOptionsComeFromTheStoreElseFromTheHistory)
{
    const QList<BackupRecord> history = {record("Gamma", 1), record("beta", 2), record("Gamma", 3),
                                         record(" Delta", 4)};
    // In the first case " Alpha\n" and "Alpha" both trim to Alpha and the empty names drop out;
    // capitals sort before small letters, so Alpha precedes beta. Gamma is missing, as the history
    // is used only when no stored name is usable. Names from the history keep their spaces, which
    // puts " Delta" first.
    const struct {
        const char* what;
        QStringList stored;
        QStringList options;
    } cases[] = {
        {"trimmed, distinct, case-sensitive order", {"beta", " Alpha\n", "", QString(), "Alpha"},
         {"<all>", "Alpha", "beta"}},
        {"no usable stored name: the history's names, untrimmed", {"  ", QString()},
         {"<all>", " Delta", "Gamma", "beta"}},
        {"no projects at all", {}, {"<all>", " Delta", "Gamma", "beta"}},
    };
    for (const auto& c : cases) {
        BackupTimelineModel model;
        model.setHistory(history);
        model.setProjectNames(c.stored);
        EXPECT_EQ(optionNames(model), c.options) << c.what;
    }

    BackupTimelineModel empty;
    // A model that was given nothing still offers the choice of all projects, so the list is never
    // empty.
    EXPECT_EQ(optionNames(empty), QStringList{"<all>"});
    EXPECT_EQ(empty.optionLabel(std::nullopt), localized("all_projects") + " (0 backups)");
}

TEST(BackupTimelineModel, OptionLabelsCountTheWholeHistory)
{
    BackupTimelineModel model;
    // One of the two Alpha records failed. Both count in the label, even with the filter below
    // showing successes only.
    model.setHistory({record("Alpha", 1), record("Alpha", 2, 0, false), record("Beta", 3)});
    model.setProjectNames({"Alpha", "Beta", "Idle"});
    model.setSuccessFilter(true); // does not change the counts
    EXPECT_EQ(model.optionLabel(QStringLiteral("Alpha")), "Alpha (2 backups)");
    EXPECT_EQ(model.optionLabel(QStringLiteral("Idle")), "Idle (0 backups)");
    EXPECT_EQ(model.optionLabel(std::nullopt), localized("all_projects") + " (3 backups)");
    EXPECT_EQ(model.totalCount(), 3);
    EXPECT_EQ(model.successfulCount(), 2);
}

TEST(BackupTimelineModel, ChoiceFallsBackToAllProjectsWhenItsProjectGoes)
{
    BackupTimelineModel model;
    const BackupRecord gamma = record("Gamma", 5);
    model.setHistory({record("Alpha", 1), record("beta", 2), gamma});
    model.setProjectNames({"beta", "Alpha"});

    model.setSelectedProject(QStringLiteral("Alpha"));
    // A choice that is still among the options survives validation.
    model.validateSelectedProject();
    EXPECT_EQ(model.selectedProject(), QStringLiteral("Alpha"));

    // Records of a deleted project show only under all projects.
    EXPECT_FALSE(model.projectOptions().contains(QStringLiteral("Gamma")));
    model.setSelectedProject(std::nullopt);
    EXPECT_TRUE(ids(model.filteredBackups()).contains(gamma.id));

    model.setSelectedProject(QStringLiteral("Alpha"));
    // Alpha's record is still in the history, but its name is no longer stored, so it is no longer
    // an option. Validation then falls back to all projects, and all three records show again.
    model.setProjectNames({"beta"}); // Alpha deleted (or renamed)
    model.validateSelectedProject();
    EXPECT_EQ(model.selectedProject(), std::nullopt);
    EXPECT_EQ(model.filteredBackups().size(), 3);

    // An empty name is not the same as no choice: it would stand for a project called "". As no
    // option matches it, validation turns it into all projects.
    model.setSelectedProject(QString());
    model.validateSelectedProject();
    EXPECT_EQ(model.selectedProject(), std::nullopt);
}

TEST(BackupTimelineModel, AProjectNamedLikeTheAllProjectsTextCanBeChosenAlone)
{
    // The project's name equals the label for all projects. The two can be told apart only because
    // a choice is an optional name, where nullopt means all, and not the text shown.
    const QString allText = localized("all_projects");
    BackupTimelineModel model;
    const BackupRecord lookalike = record(allText, 1);
    model.setHistory({lookalike, record("Other", 2)});
    model.setProjectNames({allText, "Other"});
    // The three options are all projects, the lookalike and Other. A model that merged equal texts
    // would give two.
    ASSERT_EQ(model.projectOptions().size(), 3);
    model.setSelectedProject(allText);
    model.validateSelectedProject();
    EXPECT_EQ(model.selectedProject(), allText);
    EXPECT_EQ(ids(model.filteredBackups()), QList<QUuid>{lookalike.id});
    // A count of one takes the singular form.
    EXPECT_EQ(model.optionLabel(allText), allText + " (1 backup)");
}

TEST(BackupTimelineModel, FiltersAndStableSorts)
{
    // History order (newest first as stored); t1 and t2 share a timestamp,
    // s1 and s2 a size, two records share a name.
    BackupRecord t1 = record("beta", 10, 500);
    BackupRecord t2 = record("Alpha", 10, 700);
    const BackupRecord f = record("Alpha", 20, 0, false);
    BackupRecord s1 = record("Zed", 30, 700);
    const BackupRecord s2 = record("alpha", 40, 900);
    BackupTimelineModel model;
    model.setHistory({t1, t2, f, s1, s2});

    // Equal keys keep the history's order in both directions: oldest first still puts t1 before
    // t2. By size the order is 900, 700, 700, 500, 0, with t2 ahead of s1 as in the history. By
    // name, capitals go before small letters, so Zed precedes alpha.
    const struct {
        TimelineSortOrder order;
        // nullopt lets both outcomes through, true only successes, false only failures. It is
        // combined with the project, so failures of Zed give an empty list.
        std::optional<bool> outcome;
        BackupTimelineModel::ProjectChoice project;
        QList<QUuid> expected;
    } cases[] = {
        {TimelineSortOrder::NewestFirst, {}, {}, {t1.id, t2.id, f.id, s1.id, s2.id}},
        {TimelineSortOrder::OldestFirst, {}, {}, {s2.id, s1.id, f.id, t1.id, t2.id}},
        {TimelineSortOrder::ProjectName, {}, {}, {t2.id, f.id, s1.id, s2.id, t1.id}},
        {TimelineSortOrder::FileSize, {}, {}, {s2.id, t2.id, s1.id, t1.id, f.id}},
        {TimelineSortOrder::NewestFirst, true, {}, {t1.id, t2.id, s1.id, s2.id}},
        {TimelineSortOrder::NewestFirst, false, {}, {f.id}},
        {TimelineSortOrder::OldestFirst, {}, QStringLiteral("Alpha"), {f.id, t2.id}},
        {TimelineSortOrder::NewestFirst, false, QStringLiteral("Zed"), {}},
    };
    for (const auto& c : cases) {
        // One model serves all the cases, so each round sets the order and both filters, or a
        // setting from the case before would carry over.
        model.setSortOrder(c.order);
        model.setSuccessFilter(c.outcome);
        model.setSelectedProject(c.project);
        EXPECT_EQ(ids(model.filteredBackups()), c.expected)
            << BackupTimelineModel::rawValue(c.order).toStdString() << " " << c.project.value_or("*").toStdString();
    }
}

TEST(BackupTimelineModel, SortOrderNamesAndRawValues)
{
    QStringList raw;
    // Each raw value must lead back to its order, and it is also the ending of the translation
    // key. Changing one therefore breaks the label as well as values that were saved under the old
    // name.
    for (const TimelineSortOrder order : BackupTimelineModel::sortOrders()) {
        raw << BackupTimelineModel::rawValue(order);
        EXPECT_EQ(BackupTimelineModel::sortOrderFromRaw(raw.last()), order);
        EXPECT_EQ(BackupTimelineModel::displayName(order), localized("timeline_sort_" + raw.last()));
    }
    EXPECT_EQ(raw, QStringList({"newest_first", "oldest_first", "project_name", "file_size"}));
    // An unknown value gives no order instead of a default, which leaves the choice to the caller.
    EXPECT_EQ(BackupTimelineModel::sortOrderFromRaw("size"), std::nullopt);
}

TEST(BackupTimelineModel, SelectAllWorksOnTheVisibleRecordsOnly)
{
    const BackupRecord ok1 = record("A", 1), ok2 = record("A", 2);
    const BackupRecord bad1 = record("A", 3, 0, false), bad2 = record("B", 4, 0, false);
    BackupTimelineModel model;
    model.setHistory({ok1, ok2, bad1, bad2});
    EXPECT_FALSE(model.allVisibleSelected());

    model.setSuccessFilter(false);
    // Only the two failures are visible, so select all takes just those.
    model.toggleSelectAll();
    EXPECT_EQ(model.selection(), QSet<QUuid>({bad1.id, bad2.id}));
    EXPECT_TRUE(model.allVisibleSelected());

    model.setSuccessFilter(true);
    EXPECT_FALSE(model.allVisibleSelected()) << "hidden selections do not count";
    // Adds the two visible successes and keeps the hidden failures, which makes four. A select all
    // that replaced the selection would leave two.
    model.toggleSelectAll();
    EXPECT_EQ(model.selection().size(), 4);

    // All visible selected: only the visible ones are deselected.
    model.toggleSelectAll();
    EXPECT_EQ(model.selection(), QSet<QUuid>({bad1.id, bad2.id}));

    // Some visible selected: all visible get selected.
    model.toggleSelected(ok2.id);
    // ok1 is visible and not selected, so the toggle selects and does not deselect: the two hidden
    // failures, ok2 and now ok1 make four.
    model.toggleSelectAll();
    EXPECT_EQ(model.selection().size(), 4);

    // Nothing visible: select all changes nothing.
    model.setSelectedProject(QStringLiteral("C"));
    // With no visible record the answer is false, although "all of none" could be read as true.
    EXPECT_FALSE(model.allVisibleSelected());
    model.toggleSelectAll();
    EXPECT_EQ(model.selection().size(), 4);

    // Works by id, so a record that the current filter hides can still be deselected.
    model.toggleSelected(ok1.id);
    EXPECT_FALSE(model.isSelected(ok1.id));
}

TEST(BackupTimelineModel, FilterRowFitsUpToItsLimit)
{
    // The row needs both widths and the spacing between them. The limit itself still fits, and one
    // pixel less does not.
    const int limit = 300 + BackupTimelineModel::filterRowSpacing + 400;
    const struct {
        int width;
        bool fits;
    } cases[] = {{limit + 1, true}, {limit, true}, {limit - 1, false}, {0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(BackupTimelineModel::fitsOneRow(c.width, 300, 400), c.fits) << c.width;
}

TEST(BackupTimelineModel, DeletingTheSelectionSkipsVanishedRecordsAndLeavesFailuresOnDisk)
{
    const QString dir = TestEnvironment::makeTempDir("timeline");
    FakeNotificationCenter notifications;
    BackupManager::Dependencies deps;
    deps.backupDirectory = dir;
    // The manager gets a plain pointer to the fake, which is declared earlier so that it is
    // destroyed later.
    deps.notifications = &notifications;
    BackupManager backups(deps);
    QDir().mkpath(dir + "/project");
    ASSERT_TRUE(writeFile(dir + "/project/main.c", "int main;\n"));
    ASSERT_TRUE(writeFile(dir + "/a.zip", "a"));
    ASSERT_TRUE(writeFile(dir + "/b.zip", "b"));
    ASSERT_TRUE(writeFile(dir + "/keep.zip", "k"));
    // Records the project's own folder, with a real file in it. Deleting the record must not touch
    // that folder, which the last check reads back.
    const BackupRecord failed = backups.addFailedBackupRecord("P", dir + "/project", "no space", std::nullopt);
    const BackupRecord a = backups.addBackupRecord("P", dir + "/project", dir + "/a.zip", 1, std::nullopt);
    const BackupRecord b = backups.addBackupRecord("P", dir + "/project", dir + "/b.zip", 1, std::nullopt);
    // v.zip is never written, so this record has no file behind it.
    const BackupRecord vanished = backups.addBackupRecord("P", dir + "/project", dir + "/v.zip", 1, std::nullopt);
    const BackupRecord keep = backups.addBackupRecord("P", dir + "/project", dir + "/keep.zip", 1, std::nullopt);

    BackupTimelineModel model;
    // The history is loaded while the vanished record is still in it, so that the record can be
    // selected like the others.
    model.setHistory(backups.backupHistory());
    for (const BackupRecord& r : {failed, a, b, vanished})
        model.toggleSelected(r.id);
    // Done before the signal is connected, so the model keeps the old history and a selected id
    // that the manager no longer knows.
    backups.deleteBackup(vanished); // gone from the history meanwhile
    // Each deletion republishes the history; the model is fed again as the view would.
    QObject::connect(&backups, &BackupManager::backupHistoryChanged, [&] { model.setHistory(backups.backupHistory()); });

    // The connected handler replaces the model's history during this call, after each deletion, so
    // the work cannot depend on the list staying as it was at the start.
    model.deleteSelectedBackups(backups);
    // The vanished record's id has to go too, though there was nothing to delete for it.
    EXPECT_TRUE(model.selection().isEmpty());
    // The failed record leaves the history like the others; only the record that was never
    // selected remains.
    EXPECT_EQ(ids(backups.backupHistory()), QList<QUuid>{keep.id});
    EXPECT_FALSE(QFile::exists(dir + "/a.zip"));
    EXPECT_FALSE(QFile::exists(dir + "/b.zip"));
    EXPECT_TRUE(QFile::exists(dir + "/keep.zip"));
    EXPECT_EQ(readFile(dir + "/project/main.c"), "int main;\n") << "a failed record's project folder stays";
}
