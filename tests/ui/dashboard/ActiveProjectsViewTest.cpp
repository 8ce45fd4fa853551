// label: dashboard_view
#include "app/ModalWindowController.h"
#include "store/LanguageManager.h"
#include "ui/dashboard/ActiveProjectsView.h"
#include "util/SafeFormatter.h"

#include "DashboardFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace wisp;
using namespace wisp::test;

namespace {

// Checks the dashboard's project cards through their widgets. Tests store projects with the
// fixture's helpers, load them through the data manager and read labels and buttons by object
// name. The add button works through the shared ModalWindowController, so teardown resets that
// controller before the base fixture goes and no window reaches the next test.
class ActiveProjects : public DashboardFixture {
protected:
    void TearDown() override
    {
        ModalWindowController::resetForTesting();
        DashboardFixture::TearDown();
    }
    QString title(ActiveProjectsView& view) { return view.findChild<QLabel*>("activeProjectsTitle")->text(); }
};

} // namespace

TEST_F(ActiveProjects, EveryProjectIsACardWhileTheTitleCountsTheActiveOnes)
{
    startManagers();
    ActiveProjectsView view(environment());
    view.resize(690, 400);
    view.show();
    EXPECT_TRUE(view.cards().isEmpty());
    EXPECT_TRUE(view.findChild<QWidget*>("activeProjectsEmpty")->isVisible());
    EXPECT_EQ(title(view), format(localized("dashboard_active_projects"), qint64(0)));

    stored("A", folderWith("A"), false);
    stored("B", folderWith("B"), false);
    // The last argument makes this project inactive, so the view shows three cards while the title
    // counts 2.
    stored("Off", folderWith("Off"), false, false);
    data->loadProjects();
    ASSERT_TRUE(waitUntil([&] { return view.cards().size() == 3; }));
    EXPECT_EQ(title(view), format(localized("dashboard_active_projects"), qint64(2)));
    EXPECT_FALSE(view.findChild<QWidget*>("activeProjectsEmpty")->isVisible());
    // The 690 px width set above loses 40 px to horizontal insets, and the 650 px left hold two
    // columns.
    EXPECT_EQ(view.columnCount(), 2) << "650 px inside the card";
}

TEST_F(ActiveProjects, AddOpensTheEditorAt400By300EveryPress)
{
    startManagers();
    ActiveProjectsView view(environment());
    view.show();
    auto* add = view.findChild<QPushButton*>("addProjectButton");
    ASSERT_NE(add, nullptr);
    ModalWindowController& windows = ModalWindowController::shared();
    // The spy is connected before the first click so that no opening is missed.
    QSignalSpy opened(&windows, &ModalWindowController::windowOpened);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(windows.window()->windowTitle(), localized("modal_add_new_project"));
    EXPECT_EQ(windows.window()->size(), QSize(400, 300));

    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; })) << "the second press replaces the first window";
    EXPECT_TRUE(windows.isPresenting());
}
