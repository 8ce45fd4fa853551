// label: restore_says_why
// The restore window after a failure: the restore's reason below the failed
// line, whole, wrapped and selectable, in every language, in the room the
// window had from the start; Retry clears it. The room tests run again on a
// laptop's 768-pixel-high screen and on a netbook's.
#include "app/ModalWindowController.h"
#include "app/ThemeManager.h"
#include "fakes/FakeNotificationCenter.h"
#include "platform/ColorScheme.h"
#include "restore/RollbackManager.h"
#include "store/LanguageManager.h"
#include "ui/common/SelectableText.h"
#include "ui/timeline/RestoreConfirmationModel.h"
#include "ui/timeline/RestoreConfirmationView.h"
#include "util/SafeFormatter.h"
#include "zip/ZipTool.h"

#include "support/BackupTestSupport.h"
#include "support/RestoreTestSupport.h"
#include "support/ScreenshotCheck.h"
#include "support/ScrollBarCheck.h"
#include "support/SecondaryWindows.h"
#include "support/ShortScreen.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QtMath>
#include <gtest/gtest.h>

#include <algorithm>

using namespace wisp;
using namespace wisp::test;

namespace {

using State = RestoreConfirmationModel::State;

TEST(RestoreReasonModel, TheReasonShowsOnlyAfterAFailureThatGaveOne)
{
    RestoreConfirmationModel model(ProjectSnapshot{}, true);
    EXPECT_FALSE(model.showsFailureText());
    model.restoreStarted();
    model.restoreFinished(false, QStringLiteral("the password is wrong"));
    EXPECT_TRUE(model.showsFailureText());
    EXPECT_EQ(model.failureText(), QStringLiteral("the password is wrong"));
    model.restoreStarted(); // Retry
    EXPECT_FALSE(model.showsFailureText());
    EXPECT_TRUE(model.failureText().isEmpty());
    model.restoreFinished(true, QStringLiteral("left over"));
    EXPECT_FALSE(model.showsFailureText());
    model.restoreStarted();
    model.restoreFinished(false); // refused: another restore runs
    EXPECT_EQ(model.state(), State::Failed);
    EXPECT_FALSE(model.showsFailureText());
    // The room kept holds the longest reason, in the language of the moment.
    const QStringList room = model.failureTextsToMakeRoomFor();
    EXPECT_TRUE(room.contains(localized("restore_password_wrong")));
    EXPECT_TRUE(std::any_of(room.begin(), room.end(), [](const QString& t) { return t.size() > 255; }));
}

// A picture of the window in the languages and looks the pictures are
// looked at in.
void saveLooks(QWidget* window, const QString& code, const QString& state)
{
    if (QStringList{"en", "de", "zh-Hans"}.contains(code))
        grabWindowInThemes(window, QStringLiteral("restore-reason-%1-%2").arg(state, code));
}

// Each reason a restore gives, with the longest names, in every language:
// shown whole below the failed line, without a scroll bar or a taller window
// than at opening; Retry with the right password clears it and succeeds.
TEST(RestoreReasonRoom, EveryReasonShowsWholeWithoutAScrollBar)
{
    FixedColorScheme desktop(ColorSchemeSource::Scheme::Light);
    ThemeManager::resetForTesting(&desktop);
    const QString base = TestEnvironment::makeTempDir("reason-room");
    const QString folder = base + "/App";
    makeTree(folder, {"main.c"});
    const QString then = base + "/then/App";
    makeTree(then, {"main.c"});
    const QString locked = base + "/App v1.2_2026-03-14_1000_locked.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(locked, then, true, QStringLiteral("right")));
    const QString cut = base + "/App_2026-03-14_1100_cut.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(cut, then, true));
    const QByteArray whole = readFile(cut);
    ASSERT_TRUE(writeFile(cut, whole.left(whole.size() * 6 / 10)));
    // A damaged entry of 200 characters, one word; one whose name breaks lines.
    const QByteArray longName = QByteArray("broken/") + QByteArray("module_of_the_quarterly_report_").repeated(7).left(198) + ".c";
    const QByteArray controlName = "broken/line\nbreak\tfile05.c";
    const auto damaged = [&](const QString& name, const QByteArray& entry) {
        const QString path = base + QLatin1Char('/') + name;
        QList<FixtureEntry> entries = {FixtureEntry::folder("broken/"), FixtureEntry::file(entry, "int b;")};
        entries[1].badCrc = true;
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    };
    const QString longDamaged = damaged("App_2026-03-14_1200_long.zip", longName);
    const QString controlDamaged = damaged("App_2026-03-14_1300_control.zip", controlName);
    ASSERT_EQ(longName.size() - 7, 200);

    FakeRestoreEnvironment env;
    env.projectList = {makeProject("App", folder)};
    FakeNotificationCenter notifications;
    RollbackManager manager(rollbackDependencies(env, notifications));

    const struct {
        const char* name;
        QString archive;
        bool encrypted;
    } cases[] = {
        {"wrong password", locked, true},
        {"long name", longDamaged, false},
        {"control characters", controlDamaged, false},
        {"cut short", cut, false},
        {"gone", base + "/App_2026-03-14_1400_gone.zip", false},
    };
    inEveryLanguage([&](const QString& code) {
        for (const auto& c : cases) {
            const QString where = code + QLatin1Char(' ') + QLatin1String(c.name);
            ASSERT_TRUE(waitUntil([&] { return !manager.isRestoring(); }, 30000));
            RestoreConfirmationView::present(manager, snapshotOf("App", folder, c.archive), c.encrypted);
            // The window closes itself after a success.
            const QPointer<QWidget> window = openWindow();
            ASSERT_NE(window, nullptr) << where.toStdString();
            const QPointer<RestoreConfirmationView> view = window->findChild<RestoreConfirmationView*>();
            const QPointer<SelectableText> reason = window->findChild<SelectableText*>("restoreFailureText");
            ASSERT_NE(reason, nullptr);
            const int height = window->height();
            const ScrollBarsSinceOpening bars(window, where);

            if (c.encrypted)
                window->findChild<QLineEdit*>("passwordField")->setText(QStringLiteral("wrong"));
            window->findChild<QPushButton*>("restoreButton")->click();
            ASSERT_TRUE(waitUntil([&] { return view->model().state() == State::Failed; }, 30000))
                << where.toStdString();
            processPendingEvents();

            const QString text = manager.restoreError().value_or(QString());
            EXPECT_FALSE(text.isEmpty()) << where.toStdString();
            EXPECT_NE(text, localized("restore_extraction_failed")) << where.toStdString() << ": no reason";
            EXPECT_TRUE(reason->isVisible()) << where.toStdString();
            EXPECT_EQ(reason->text(), text) << where.toStdString();
            EXPECT_EQ(reason->accessibleName(), text) << where.toStdString();
            EXPECT_EQ(reason->toPlainText(), text) << where.toStdString();
            EXPECT_FALSE(text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\t'))) << where.toStdString();
            EXPECT_TRUE(reason->textInteractionFlags() & Qt::TextSelectableByMouse) << where.toStdString();
            // Whole: every line of it inside the widget, the widget inside the window.
            EXPECT_GE(reason->viewport()->height(), qCeil(reason->document()->size().height())) << where.toStdString();
            EXPECT_GE(reason->height(), reason->heightForWidth(reason->width())) << where.toStdString();
            expectNoRawKeysOrClipping(window, where);
            bars.expectUnchanged(QStringLiteral("failed"));
            for (const QString& bar : shownScrollBars(window))
                EXPECT_FALSE(bar.contains(QStringLiteral("horizontal"))) << where.toStdString() << ": " << bar.toStdString();
            if (!cappedByScreen(window)) {
                EXPECT_EQ(window->height(), height) << where.toStdString() << ": grew for the reason";
            }
            saveLooks(window, code, QLatin1String(c.name));

            if (c.encrypted) {
                window->findChild<QLineEdit*>("passwordField")->setText(QStringLiteral("right"));
                window->findChild<QPushButton*>("restoreButton")->click(); // Retry
                EXPECT_FALSE(reason->isVisible()) << where.toStdString() << ": the old reason while retrying";
                ASSERT_TRUE(waitUntil([&] { return !view || view->model().state() == State::Succeeded; }, 30000))
                    << where.toStdString();
                processPendingEvents();
                // The success closes the window a few seconds later: on a
                // loaded machine that may have come, and nothing is left to see.
                if (window && reason) {
                    EXPECT_FALSE(reason->isVisible()) << where.toStdString();
                    bars.expectUnchanged(QStringLiteral("succeeded after the retry"));
                }
            }
            closeWindow();
        }
    });
    ThemeManager::resetForTesting();
}

// The room tests of this file on screens too short for the window at its
// full height: it is cut to the screen and scrolls, up and down only, from
// the start; no failure brings a bar. One test per screen, so each stays
// well inside its time.
void runReasonRoomsOn(const QSize& screen)
{
    if (!qEnvironmentVariable("WISP_SCREEN_AREA").isEmpty())
        GTEST_SKIP() << "already on a chosen screen";
    runOnScreen(QStringLiteral("RestoreReasonWindowTest"), QStringLiteral("RestoreReasonRoom.*"), screen);
}

TEST(RestoreReasonOnShortScreens, ALaptopScreenOf1366x768) { runReasonRoomsOn({1366, 768}); }

TEST(RestoreReasonOnShortScreens, ANetbookScreenOf1024x600) { runReasonRoomsOn({1024, 600}); }

} // namespace
