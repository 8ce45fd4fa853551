// label: what_the_user_reads
// The restore window keeps one size through every state whatever entry a
// failure names: a path of the longest names, in folders, in any script, is
// shortened in its middle to the room the window kept from the start, whole
// in its tooltip, for screen readers and when copied. The keyboard starts on
// a named control that starts nothing, moves to the reason when the restore
// fails (an alert a screen reader is told of), and every stop of Tab in the
// window is named. The window is a dialog to a screen reader.
#include "app/ModalWindowController.h"
#include "app/ThemeManager.h"
#include "fakes/FakeNotificationCenter.h"
#include "platform/ColorScheme.h"
#include "restore/RollbackManager.h"
#include "store/LanguageManager.h"
#include "ui/common/AlertRegion.h"
#include "ui/common/SelectableText.h"
#include "ui/timeline/RestoreConfirmationModel.h"
#include "ui/timeline/RestoreConfirmationView.h"
#include "util/FileNameBytes.h"

#include "support/BackupTestSupport.h"
#include "support/LongNames.h"
#include "support/RestoreTestSupport.h"
#include "support/ScreenshotCheck.h"
#include "support/ScrollBarCheck.h"
#include "support/SecondaryWindows.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <optional>

using namespace wisp;
using namespace wisp::test;

namespace {

using State = RestoreConfirmationModel::State;

// Where a widget stands in its window.
QPoint placeOf(QWidget* widget) { return widget->mapTo(widget->window(), QPoint(0, 0)); }

TEST(RestoreWindowOneSize, AnyEntryAFailureNamesKeepsTheWindowAsItOpened)
{
    FixedColorScheme desktop(ColorSchemeSource::Scheme::Light);
    ThemeManager::resetForTesting(&desktop);
    const QString base = TestEnvironment::makeTempDir("one-size");
    const QString folder = base + "/App";
    makeTree(folder, {"main.c"});
    const struct {
        const char* what;
        QString entry;
    } cases[] = {
        {"wide letters in folders", kWideEntryPath},
        {"Japanese", kJapaneseEntryPath},
        {"Cyrillic", kCyrillicEntryPath},
        {"eight folders deep", kDeepEntryPath},
        {"control characters", QStringLiteral("broken/line\nbreak\tand\rreturn.c")},
    };
    QStringList archives;
    for (const auto& c : cases) {
        QList<FixtureEntry> entries = {FixtureEntry::file("ok.c", "int a;"),
                                       FixtureEntry::file(fileNameBytes(c.entry), "int b;")};
        entries[1].badCrc = true;
        archives << base + QStringLiteral("/App_2026-03-14_%1.zip").arg(1000 + archives.size());
        ASSERT_TRUE(writeZip(archives.last(), entries)) << c.what;
    }

    FakeRestoreEnvironment env;
    env.projectList = {makeProject("App", folder)};
    FakeNotificationCenter notifications;
    RollbackManager manager(rollbackDependencies(env, notifications));

    inEveryLanguage([&](const QString& code) {
        for (qsizetype i = 0; i < archives.size(); ++i) {
            const QString where = code + QLatin1Char(' ') + QLatin1String(cases[i].what);
            ASSERT_TRUE(waitUntil([&] { return !manager.isRestoring(); }, 30000));
            RestoreConfirmationView::present(manager, snapshotOf("App", folder, archives[i]), false);
            const QPointer<QWidget> window = openWindow();
            ASSERT_NE(window, nullptr) << where.toStdString();
            const QPointer<RestoreConfirmationView> view = window->findChild<RestoreConfirmationView*>();
            auto* reason = window->findChild<SelectableText*>("restoreFailureText");
            auto* alert = window->findChild<AlertRegion*>("restoreFailureAlert");
            auto* main = window->findChild<QPushButton*>("restoreButton");
            ASSERT_TRUE(view && reason && alert && main) << where.toStdString();
            const QSize size = window->size();
            // Restore stands beside Cancel, Retry alone in the middle of the
            // same row: its line never moves, and Retry never moves at all.
            const int mainLine = placeOf(main).y();
            std::optional<QPoint> retryAt;
            const ScrollBarsSinceOpening bars(window, where);

            // A dialog to a screen reader, named by its title.
            QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(window);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->role(), QAccessible::Dialog);
            EXPECT_EQ(dialog->text(QAccessible::Name), localized("rollback_confirm_title"));
            // Opened on Cancel, which starts nothing; every stop named.
            EXPECT_EQ(window->focusWidget(), window->findChild<QPushButton*>("cancelButton")) << where.toStdString();
            EXPECT_EQ(unnamedTabStops(window), QStringList()) << where.toStdString() << ": opened";

            for (const char* attempt : {"failed", "failed again"}) {
                main->click(); // Restore, then Retry
                EXPECT_EQ(window->size(), size) << where.toStdString() << ": restoring";
                ASSERT_TRUE(waitUntil([&] { return view->model().state() == State::Failed; }, 30000))
                    << where.toStdString();
                processPendingEvents();
                const QString state = where + QLatin1Char(' ') + QLatin1String(attempt);
                EXPECT_EQ(window->size(), size) << state.toStdString() << ": the window changed its size";
                EXPECT_EQ(placeOf(main).y(), mainLine) << state.toStdString() << ": the buttons' line moved";
                EXPECT_EQ(placeOf(main), retryAt.value_or(placeOf(main))) << state.toStdString() << ": Retry moved";
                retryAt = placeOf(main);
                bars.expectUnchanged(QLatin1String(attempt));

                // The reason names the entry, whole or shortened in the
                // name's middle, and keeps the whole text for the reader.
                const QString whole = manager.restoreError().value_or(QString());
                ASSERT_TRUE(whole.contains(inlineFileName(cases[i].entry).left(4))) << state.toStdString();
                EXPECT_EQ(reason->text(), whole);
                EXPECT_EQ(reason->accessibleName(), whole);
                EXPECT_EQ(alert->accessibleName(), whole);
                const QString shown = reason->shownText();
                if (reason->isShortened()) {
                    const auto name = view->model().failureTextName();
                    ASSERT_TRUE(name.has_value()) << state.toStdString();
                    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
                    EXPECT_TRUE(shown.startsWith(whole.left(name->start + 1))) << shown.toStdString();
                    EXPECT_TRUE(shown.endsWith(whole.mid(name->start + name->length - 1))) << shown.toStdString();
                    EXPECT_EQ(reason->toolTip(), whole);
                    EXPECT_EQ(reason->accessibleDescription(), whole);
                    reason->selectAll();
                    reason->copy();
                    EXPECT_EQ(QApplication::clipboard()->text(), whole) << state.toStdString() << ": copied";
                    reason->moveCursor(QTextCursor::Start); // nothing chosen, as the window shows it
                } else {
                    EXPECT_EQ(shown, whole);
                }
                expectNoRawKeysOrClipping(window, state);

                // The keyboard on the reason; a screen reader hears of it.
                EXPECT_EQ(window->focusWidget(), reason) << state.toStdString();
                QAccessibleInterface* told = QAccessible::queryAccessibleInterface(alert);
                ASSERT_NE(told, nullptr);
                EXPECT_EQ(told->role(), QAccessible::AlertMessage);
                EXPECT_EQ(told->text(QAccessible::Name), whole);
                EXPECT_EQ(unnamedTabStops(window), QStringList()) << state.toStdString();
            }
            if ((i == 0 || i == 1) && QStringList{"en", "de", "ja", "zh-Hans"}.contains(code))
                grabWindowInThemes(window, QStringLiteral("restore-one-size-%1-%2").arg(QLatin1String(cases[i].what), code));
            closeWindow();
        }
    });
    ThemeManager::resetForTesting();
}

} // namespace
