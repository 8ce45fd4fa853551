// label: scale_view
// The windows that are not lists, with names far longer than they have room
// for and in scripts other than Latin: every control stays inside its window
// (the screenshot check), and a shortened name keeps its whole text as
// tooltip and accessible description.
#include "app/ModalWindowController.h"
#include "cloud/CloudSyncManager.h"
#include "triggers/DescriptionInputManager.h"
#include "ui/cloud/CloudSyncHistoryView.h"
#include "ui/cloud/SyncHistoryListModel.h"
#include "ui/common/DescriptionInputPanel.h"
#include "ui/common/ElidedLabel.h"
#include "ui/dashboard/TodayProjectMiniCard.h"
#include "ui/dashboard/TodaysSessionView.h"
#include "ui/projects/ProjectConfigurationView.h"
#include "ui/settings/HotKeyRecorderView.h"
#include "ui/timeline/ArchivePreviewView.h"
#include "ui/timeline/RestoreConfirmationView.h"
#include "ui/timeline/RestoreViewFixture.h"

#include "support/CloudViewFixture.h"
#include "support/LongNames.h"
#include "support/ScreenshotCheck.h"
#include "support/ViewTestEnvironment.h"
#include "ui/dashboard/DashboardFixture.h"

#include <QListView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Builds windows around three oversized names and hands a factory for each window to
// grabWithLongNames, which has the pictures taken and then builds one more widget to check its
// shortened labels. The `look` half of a name marks the picture, while the `text` half goes into
// the records, projects and prompts on show. The dashboard test differs in putting all three names
// into a single picture. Data that a factory captures by reference has to outlive the
// grabWithLongNames call.
struct Name {
    const char* look; // the pictures' name
    QString text;
};

// The order matters: SyncHistoryWindow pairs a row number with names()[row].
const QList<Name>& names()
{
    static const QList<Name> all = {{"long", kLongName}, {"chinese", kChineseName}, {"arabic", kArabicName}};
    return all;
}

// Every shortened label under `root` keeps the whole text for the reader.
void expectWholeTextsKept(QWidget* root, const QString& where)
{
    // The search covers all descendants but not `root` itself, and a window without shortened
    // labels passes.
    for (ElidedLabel* label : root->findChildren<ElidedLabel*>()) {
        // Both answers depend on the window being shown and laid out, so callers show it and
        // process events first; otherwise the loop would skip the labels and check nothing.
        if (!label->isVisible() || !label->isElided())
            continue;
        EXPECT_EQ(label->toolTip(), label->fullText()) << where.toStdString();
        // Either property will do, since a label may use its accessible name for something else
        // and carry the whole text in the description.
        EXPECT_TRUE(label->accessibleName() == label->fullText() || label->accessibleDescription() == label->fullText())
            << where.toStdString() << ": " << label->objectName().toStdString();
    }
}

// grabInLooks, and the whole texts checked in the English look.
void grabWithLongNames(const QString& name, const std::function<QWidget*()>& make, ScreenshotSize size)
{
    grabInLooks(name, make, size);
    // The widget is owned here and destroyed on return, so `make` must give a new one rather than
    // a shared one.
    std::unique_ptr<QWidget> widget(make());
    // A height of zero or less takes the widget's own size hint, as the shortcut recorder's {500,
    // 500, 0} does. The size is fixed before showing, so labels are shortened for the tested
    // width.
    widget->setFixedSize(size.width, size.height > 0 ? size.height : widget->sizeHint().height());
    widget->show();
    processPendingEvents();
    expectWholeTextsKept(widget.get(), name);
}

class LongNamesWindows : public ::testing::Test {
protected:
    // The controller's state outlives a single test, so it is reset to keep one test's windows out
    // of the next.
    void TearDown() override { ModalWindowController::resetForTesting(); }
    ScopedTestClock clock{restoreViewNow()};
};

TEST_F(LongNamesWindows, ArchivePreviewAndRestoreConfirmation)
{
    for (const Name& name : names()) {
        // left(60) takes at most 60 UTF-16 units and returns a shorter name whole, so the file
        // name begins with the project's name in its own script.
        BackupRecord record = snapshotRecord(name.text, name.text.left(60) + "_2026-03-16_0900_" + kLongDescription +
                                                            ".zip",
                                             3, 48'200'000, true);
        // A name with a line break and a tab in it stays on its row's line.
        const ArchivePreviewModel preview(record, ZipEntryNames{true, {name.text + "/", name.text + "/src/main.c",
                                                                       "README.md", "line\nbreak\tand.c"}, {}});
        grabWithLongNames(QStringLiteral("long-names-preview-") + name.look, [&] { return new ArchivePreviewView(preview); },
                          {ArchivePreviewView::windowWidth, ArchivePreviewView::windowWidth,
                           ArchivePreviewView::windowHeight});

        // The view receives *data.rollback, so the fixture is declared in the loop body, ahead of
        // the views, and outlives them.
        RestoreViewFixture data({record}, {name.text});
        const ProjectSnapshot snapshot = ProjectSnapshot::fromRecord(record);
        grabWithLongNames(QStringLiteral("long-names-restore-") + name.look,
                          [&] { return new RestoreConfirmationView(*data.rollback, snapshot, true); },
                          {RestoreConfirmationView::windowWidth, RestoreConfirmationView::windowWidth,
                           RestoreConfirmationView::windowHeight});

        // The project line stays one line, cut in its middle; the reader gets it whole.
        RestoreConfirmationView view(*data.rollback, snapshot, true);
        // grabWithLongNames has already destroyed its own view, so a separate one is sized and
        // shown for the exact checks on this line.
        view.setFixedSize(RestoreConfirmationView::windowWidth, RestoreConfirmationView::windowHeight);
        view.show();
        processPendingEvents();
        const auto* line = view.findChild<ElidedLabel*>("restoreProjectLine");
        // A fatal check, because the lines below dereference the pointer.
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isElided()) << name.look;
        EXPECT_FALSE(line->text().contains('\n')) << name.look;
        // Uses contains() because the line may hold more than the bare name.
        EXPECT_TRUE(line->fullText().contains(name.text)) << name.look;
        EXPECT_EQ(line->toolTip(), line->fullText());
        // Stricter than expectWholeTextsKept: here the description itself must hold the text, and
        // the accessible name does not count instead.
        EXPECT_EQ(line->accessibleDescription(), line->fullText());
    }
}

TEST_F(LongNamesWindows, ProjectEditorPromptAndShortcutRecorder)
{
    // Shared by the whole loop, so projects added for earlier names are still there for later
    // ones.
    ViewTestEnvironment views;
    for (const Name& name : names()) {
        BackupConfiguration config;
        config.defaultDescription = kLongDescription;
        config.destinationPath = "/home/u/Backups/" + name.text;
        const ProjectPtr project =
            views.addProject({.name = name.text, .version = "2.0.0-" + name.text.left(40), .configuration = config});
        // At the projects tab's size and at the project card's.
        for (const int side : {600, 400}) {
            // arg() fills in the side before the look is appended: 600 and "long" give
            // "long-names-editor-600-long".
            grabWithLongNames(
                QStringLiteral("long-names-editor-%1-").arg(side) + name.look,
                [&] { return new ProjectConfigurationView(ProjectConfigurationView::Mode::edit, project, views.env); },
                {side, side, side});
        }

        // The prompt's content lives in the manager, not in the panel, so it is shown before
        // panels are built and cancelled afterwards, leaving the next name to start afresh. The
        // callbacks do nothing because only the look is tested.
        views.prompt().show(name.text, "2.0.0", kLongDescription, [](const QString&) {}, [] {});
        grabWithLongNames(QStringLiteral("long-names-prompt-") + name.look,
                          [&] { return new DescriptionInputPanel(views.prompt()); }, {400, 400, 420});
        views.prompt().cancel();

        grabWithLongNames(QStringLiteral("long-names-shortcut-") + name.look,
                          [&] { return new HotKeyRecorderView(views.env, project, [](quint16, quint32) {}); },
                          {500, 500, 0});
    }
}

TEST_F(LongNamesWindows, SyncHistoryWindow)
{
    CloudViewFixture cloud;
    QList<CloudSyncRecord> records;
    for (const Name& name : names())
        records << CloudViewFixture::record(name.text, "/home/u/Documents/WispBackup/" + name.text + ".zip",
                                            CloudProvider::dropbox, true, 5, "WispBackup/" + name.text + ".zip");
    // The history is loaded once with all three records; the pictures differ only in the selected
    // row.
    cloud.restartWithHistory(records);
    for (int row = 0; row < records.size(); ++row) {
        grabWithLongNames(
            QStringLiteral("long-names-sync-") + names()[row].look,
            [&] {
                auto* view = new CloudSyncHistoryView(cloud.env);
                // The selection is made inside the factory because an index belongs to one model
                // and each view is asked for its own. Rows are taken to follow the order in which
                // the records were added.
                view->list()->setCurrentIndex(view->model()->index(row));
                return view;
            },
            {800, 800, 500});
    }
}

class LongNamesDashboard : public DashboardFixture {};

TEST_F(LongNamesDashboard, SessionCardWithItsTopProjects)
{
    startManagers();
    QList<QPair<QString, QDateTime>> changes;
    for (const Name& name : names()) {
        // The folder is named after the short look, which leaves the long text to the project's
        // name alone.
        const ProjectPtr p = stored(name.text, folderWith(name.look), false);
        p->version = "2.0.0";
        // Two minutes before the test clock's present, and the same for all three, so no project
        // is favoured by its time.
        changes.append({*p->path, Clock::now().addSecs(-120)});
    }
    // Saved before loadProjects() so that the load can find the new projects.
    store->viewContext().save();
    // Connected before the load starts so the signal is not missed. wait() needs an emission while
    // it runs the event loop; an earlier one would not satisfy it.
    QSignalSpy published(data.get(), &DataManager::projectsChanged);
    data->loadProjects();
    ASSERT_TRUE(published.wait(budgetMs(5000)));
    // Comes after the load has been published, so the activity is applied to projects the manager
    // already knows.
    data->updateProjectActivityCache(changes, Clock::now());
    grabWithLongNames("long-names-dashboard-session", [this] {
        auto* view = new TodaysSessionView(environment());
        // Checked at each build, before the view is shown: the constructor must already have made
        // one card per name, or the picture would prove nothing about long names.
        EXPECT_EQ(view->findChildren<TodayProjectMiniCard*>().size(), 3);
        return view;
    }, {});
}

} // namespace
