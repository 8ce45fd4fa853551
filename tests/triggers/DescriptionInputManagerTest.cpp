// label: hotkeys
#include "app/LayerHooks.h"
#include "store/LanguageManager.h"
#include "triggers/DescriptionInputManager.h"
#include "ui/common/DescriptionInputPanel.h"
#include "ui/common/Fonts.h"
#include "util/Clock.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// What one request's callbacks received.
struct Outcome {
    // Texts in order of arrival; a list, so that a second completion for the same request shows up
    // as an extra entry.
    QStringList completions;
    int cancels = 0;
    // Counts both kinds of ending together. A finished request must give 1, an open one 0.
    int total() const { return int(completions.size()) + cancels; }
};

// The manager under test is one shared object, so the fixture puts a window factory in place
// before each test and clears manager and factory afterwards. Tests drive requests through open(),
// act on the panel, and read the result from an Outcome.
class DescriptionInputTest : public ::testing::Test {
protected:
    void SetUp() override { LayerHooks::installDescriptionWindow(); }
    void TearDown() override
    {
        // The manager outlives the test, so a request left open here would otherwise leak into the
        // next one.
        DescriptionInputManager::resetForTesting();
        DescriptionInputManager::installWindowFactory({});
    }

    DescriptionInputManager& manager() { return DescriptionInputManager::shared(); }

    // Shows a request and waits for its panel.
    DescriptionInputPanel* open(Outcome& outcome, const QString& name = "App", const QString& version = "1.0",
                                const QString& defaultDescription = "nightly")
    {
        // Both callbacks hold a reference to the caller's Outcome, which therefore has to exist
        // for as long as the manager may still call them.
        manager().show(
            name, version, defaultDescription,
            [&outcome](const QString& text) { outcome.completions.append(text); },
            [&outcome] { ++outcome.cancels; });
        // This has to be checked before the event loop runs again. When another request was
        // already open, it also proves that its panel was taken down inside show().
        EXPECT_FALSE(manager().isPresented()) << "the panel is shown in a later turn";
        EXPECT_TRUE(waitUntil([&] { return manager().panel() && manager().panel()->isVisible(); }));
        // Gives null when the panel is missing or of another type, so callers that go on to use it
        // check it first.
        return qobject_cast<DescriptionInputPanel*>(manager().panel());
    }

    // Lets queued work run, so a second callback would show up.
    void settle() { spinEventLoop(150); }

    // The state after any ending. The project version is left out on purpose, since it survives
    // the close.
    void expectClosed()
    {
        EXPECT_FALSE(manager().isPresented());
        EXPECT_EQ(manager().panel(), nullptr);
        EXPECT_TRUE(manager().descriptionText().isEmpty());
        EXPECT_TRUE(manager().projectName().isEmpty());
    }
};

} // namespace

TEST(DescriptionPreview, FileNameFollowsThePanelsRules)
{
    // The 30 seconds do not appear in any expected name: 14:05:30 becomes 1405.
    const QDateTime at(QDate(2025, 3, 7), QTime(14, 5, 30), QTimeZone::utc());
    const QString fifty = QString(50, QLatin1Char('x'));
    // In the description a space becomes an underscore and characters such as colon and slash
    // become hyphens, so "fix: a/b" gives "fix-_a-b". A double quote vanishes instead: d"e gives
    // "de". Exactly 50 characters pass whole; 60 are cut to 50 plus three dots, which together
    // with ".zip" makes four dots in a row.
    const struct {
        QString name, version, description, expected;
    } cases[] = {
        {"App", "1.0 beta", "fix: a/b", "App_v1.0_beta_2025-03-07_1405_fix-_a-b.zip"},
        {"App", "", "fix", "App_2025-03-07_1405_fix.zip"},
        {"My App", "2", "", "My App_v2_2025-03-07_1405.zip"}, // the name is not cleaned
        {"A", "", "a\\b*c?d\"e<f>g|h", "A_2025-03-07_1405_a-b-c-de-f-g-h.zip"},
        {"A", "", fifty, "A_2025-03-07_1405_" + fifty + ".zip"},
        {"A", "", fifty + "0123456789", "A_2025-03-07_1405_" + fifty + "....zip"},
        // Cut after 50 characters, never inside one: 49 letters, then a
        // two-unit emoji as the 50th and more after it.
        {"A", "", QString(49, 'y') + QString::fromUtf8("\xF0\x9F\x98\x80") + "zz",
         "A_2025-03-07_1405_" + QString(49, 'y') + QString::fromUtf8("\xF0\x9F\x98\x80") + "....zip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescriptionInputManager::previewFileName(c.name, c.version, c.description, at), c.expected)
            << c.description.toStdString();

    // Date and time are taken in the clock's time zone.
    Clock::setTimeZoneForTesting(QTimeZone("Europe/Berlin"));
    // Berlin is one hour ahead of UTC in early March, so 14:05 turns into 15:05. With version and
    // description both empty, their separators disappear as well.
    EXPECT_EQ(DescriptionInputManager::previewFileName("A", "", "", at), "A_2025-03-07_1505.zip");
    // The zone is set for the whole process, so later tests would see Berlin time without this.
    Clock::resetForTesting();
}

TEST_F(DescriptionInputTest, PanelIsATitledOnTopWindowOfTheGivenSize)
{
    Outcome outcome;
    DescriptionInputPanel* panel = open(outcome, "Wisp");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(manager().isPresented());
    EXPECT_EQ(panel->windowTitle(), "Backup Description - Wisp");
    EXPECT_EQ(panel->size(), QSize(400, 420));
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(panel->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(panel->textField()->text(), "nightly");
    // Focus comes from the window system some time after the window is shown, hence the wait
    // rather than a direct check.
    EXPECT_TRUE(waitUntil([&] { return panel->textField()->hasFocus(); }, 1000));
}

TEST_F(DescriptionInputTest, EachWayOutGivesExactlyOneCallback)
{
    // Confirm without editing returns the pre-filled default.
    {
        Outcome outcome;
        DescriptionInputPanel* panel = open(outcome);
        QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
        // Gives a wrongly repeated callback time to arrive; without it the count of 1 below would
        // prove little.
        settle();
        EXPECT_EQ(outcome.completions, QStringList{"nightly"});
        EXPECT_EQ(outcome.total(), 1);
        expectClosed();
        EXPECT_EQ(manager().projectVersion(), "1.0"); // kept until the next request
    }
    // Typing and Return hand over the text exactly as typed.
    {
        Outcome outcome;
        DescriptionInputPanel* panel = open(outcome);
        // Selecting the pre-filled text makes the typing replace "nightly" rather than extend it.
        panel->textField()->selectAll();
        QTest::keyClicks(panel->textField(), "  fix: login ");
        // The manager follows the field with each edit, before anything is confirmed, and keeps
        // the spaces at both ends.
        EXPECT_EQ(manager().descriptionText(), "  fix: login ");
        QTest::keyClick(panel->textField(), Qt::Key_Return);
        settle();
        EXPECT_EQ(outcome.completions, QStringList{"  fix: login "});
        EXPECT_EQ(outcome.total(), 1);
        expectClosed();
    }
    // A cleared field confirms the empty text.
    {
        Outcome outcome;
        DescriptionInputPanel* panel = open(outcome);
        panel->textField()->selectAll();
        QTest::keyClick(panel->textField(), Qt::Key_Backspace);
        QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
        settle();
        // One entry holding an empty text, which differs from an empty list: the request was
        // completed, not cancelled, and the default did not come back.
        EXPECT_EQ(outcome.completions, QStringList{""});
        EXPECT_EQ(outcome.total(), 1);
    }
    // Skip, Escape and the close box cancel once.
    const std::function<void(DescriptionInputPanel*)> cancelWays[] = {
        [](DescriptionInputPanel* p) { QTest::mouseClick(p->skipButton(), Qt::LeftButton); },
        [](DescriptionInputPanel* p) { QTest::keyClick(p->textField(), Qt::Key_Escape); },
        // The close box: the window system asks the window to close.
        [](DescriptionInputPanel* p) {
            QCloseEvent close;
            // Sent to the native window behind the widget rather than calling close() on the
            // panel, so the test takes the same route as a click on the title bar.
            QCoreApplication::sendEvent(p->windowHandle(), &close);
        },
    };
    // A fresh request per way, so an ending counted here cannot come from the way before it.
    for (const auto& way : cancelWays) {
        Outcome outcome;
        DescriptionInputPanel* panel = open(outcome);
        way(panel);
        settle();
        EXPECT_TRUE(outcome.completions.isEmpty());
        EXPECT_EQ(outcome.cancels, 1);
        expectClosed();
    }
}

TEST_F(DescriptionInputTest, KeysOtherThanEscapeAreTyped)
{
    Outcome outcome;
    DescriptionInputPanel* panel = open(outcome, "App", "", "");
    QTest::keyClicks(panel->textField(), "abc");
    QTest::keyClick(panel->textField(), Qt::Key_Left);
    QTest::keyClick(panel->textField(), Qt::Key_X);
    // Left moves the cursor from behind the c to between b and c, and the x goes in there: "abc"
    // becomes "abxc". Neither key may end the request.
    EXPECT_EQ(manager().descriptionText(), "abxc");
    EXPECT_EQ(outcome.total(), 0);
    EXPECT_TRUE(manager().isPresented());
}

TEST_F(DescriptionInputTest, NewRequestCancelsTheOpenOneOnceAndStaysOpen)
{
    Outcome first;
    DescriptionInputPanel* firstPanel = open(first, "First");
    // The first panel may be deleted while the second one opens; the guarded pointer turns null
    // then, so it can be asked later without touching freed memory.
    QPointer<DescriptionInputPanel> firstGuard(firstPanel);

    Outcome second;
    DescriptionInputPanel* secondPanel = open(second, "Second", "", "two");
    // Leaves time for work still queued for the first panel, which must neither cancel the first
    // request again nor close the second panel.
    settle();
    EXPECT_EQ(first.cancels, 1);
    EXPECT_TRUE(first.completions.isEmpty());
    EXPECT_EQ(second.total(), 0);
    EXPECT_TRUE(firstGuard.isNull() || !firstGuard->isVisible());
    // Compares the pointer values without following them, since the first panel may be gone by
    // now.
    ASSERT_NE(secondPanel, firstPanel);
    EXPECT_TRUE(secondPanel->isVisible());
    EXPECT_TRUE(manager().isPresented());
    EXPECT_EQ(manager().projectName(), "Second");

    QTest::keyClick(secondPanel->textField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(second.completions, QStringList{"two"});
    EXPECT_EQ(second.total(), 1);
    // Finishing the second request must not reach back to the first one's callbacks.
    EXPECT_EQ(first.total(), 1);
}

TEST_F(DescriptionInputTest, RequestsBeforeThePanelAppearsAndFromACallback)
{
    // Two requests in the same turn: the first never gets a panel but still
    // ends with its cancel; one panel shows, for the second.
    Outcome first, second;
    // Called directly instead of through open(), which would wait for a panel and so let the turn
    // end between the two requests.
    manager().show("A", "", "", [&](const QString& t) { first.completions.append(t); }, [&] { ++first.cancels; });
    manager().show("B", "", "", [&](const QString& t) { second.completions.append(t); }, [&] { ++second.cancels; });
    // No event loop has run since the first show(), so the cancel must have been delivered from
    // within the second one.
    EXPECT_EQ(first.cancels, 1);
    ASSERT_TRUE(waitUntil([&] { return manager().panel() != nullptr; }));
    EXPECT_EQ(manager().projectName(), "B");

    // A cancel callback that asks again gets its new panel, not a closed one.
    Outcome third;
    manager().cancel();
    // The callback runs inside cancel() itself, again without a turn of the event loop.
    EXPECT_EQ(second.cancels, 1);
    manager().show("C", "", "again", [&](const QString& t) { third.completions.append(t); }, [&] { ++third.cancels; });
    ASSERT_TRUE(waitUntil([&] { return manager().panel() && manager().panel()->isVisible(); }));
    // Work left over from closing B's panel runs here, and it must not end the request for C.
    settle();
    EXPECT_TRUE(manager().isPresented());
    EXPECT_EQ(third.total(), 0);
    manager().confirm();
    // confirm() delivers the default text before it returns, so no wait is needed.
    EXPECT_EQ(third.completions, QStringList{"again"});
    // Three requests and three endings: A and B by cancel, C by completion.
    EXPECT_EQ(first.total() + second.total() + third.total(), 3);
}

TEST_F(DescriptionInputTest, WithoutAWindowARequestEndsWithItsCancel)
{
    // Replaces the factory that SetUp installed with an empty one, so the manager has nothing to
    // build a panel with.
    DescriptionInputManager::installWindowFactory({});
    Outcome outcome;
    // Capturing has to start before show() and last through settle(), because the message may be
    // printed during the call or in a later turn.
    testing::internal::CaptureStdout();
    manager().show("Wisp", "1.0", "nightly", [&](const QString& t) { outcome.completions.append(t); },
                   [&] { ++outcome.cancels; });
    settle();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("No description window to ask in: the backup of Wisp is "
                                                          "cancelled"),
              std::string::npos);
    // The caller still gets its answer. A request that ended silently would leave whoever asked
    // waiting for good.
    EXPECT_EQ(outcome.cancels, 1);
    EXPECT_EQ(outcome.total(), 1);
    expectClosed();

    // The next request, with a window again, shows as usual.
    LayerHooks::installDescriptionWindow();
    Outcome next;
    // Shows that the failed request left nothing behind that blocks the next one.
    ASSERT_TRUE(open(next));
    manager().confirm();
    EXPECT_EQ(next.completions, QStringList{"nightly"});
}

TEST_F(DescriptionInputTest, ClosedPanelFollowsNothingWhileAwaitingDeletion)
{
    Outcome outcome;
    // Guarded, because the test goes on using the panel after the manager has let go of it and
    // must notice its deletion.
    QPointer<DescriptionInputPanel> panel = open(outcome, "Wisp");
    manager().cancel();
    ASSERT_FALSE(panel.isNull()) << "deleted in a later turn";
    // Taken after the cancel, so the comparison below covers just the language switch.
    const QString title = panel->windowTitle();
    // The manager may go first; a language switch must not reach the panel.
    DescriptionInputManager::resetForTesting();
    LanguageManager::shared().setLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(panel->windowTitle(), title);
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
    // Carries out pending deleteLater() calls now, without running the event loop and whatever
    // else is queued in it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel.isNull());
    // Neither the manager's reset nor the panel's deletion may add a second cancel to the one from
    // cancel().
    EXPECT_EQ(outcome.cancels, 1);
}

TEST_F(DescriptionInputTest, PreviewShowsOnlyWithADescriptionAndFollowsTheText)
{
    // Fixes the time, because the preview contains it and the expected text below is written out
    // in full.
    ScopedTestClock clock(QDateTime(QDate(2025, 3, 7), QTime(14, 5), QTimeZone::utc()));
    Outcome outcome;
    DescriptionInputPanel* panel = open(outcome, "App", "1.0 beta", "");
    // The name and version alone would already make a file name, yet an empty description keeps
    // the section hidden.
    EXPECT_FALSE(panel->previewSection()->isVisible());

    QTest::keyClicks(panel->textField(), "fix: a/b");
    EXPECT_TRUE(panel->previewSection()->isVisible());
    EXPECT_EQ(panel->previewLabel()->text(), "App_v1.0_beta_2025-03-07_1405_fix-_a-b.zip");

    // A long name scrolls so its end stays in view.
    QTest::keyClicks(panel->textField(), QString(45, QLatin1Char('w')));
    QScrollBar* bar = panel->previewScrollArea()->horizontalScrollBar();
    // The maximum is checked first: before the layout is done, value and maximum are both 0, and
    // comparing them alone would pass at once.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 2000));
    // "fix: a/b" has 8 characters, and 45 more make 53, so the description is cut at 50 and gets
    // its three dots.
    EXPECT_TRUE(panel->previewLabel()->text().endsWith("....zip"));

    // Selecting everything and deleting it empties the description, which must hide the section
    // again.
    panel->textField()->selectAll();
    QTest::keyClick(panel->textField(), Qt::Key_Delete);
    EXPECT_FALSE(panel->previewSection()->isVisible());
}

// The panel in every language, with the preview showing: no raw text keys and
// no label cut short. PNGs go to $WISP_SCREENSHOT_DIR (else a folder under the
// test's root) for a look.
TEST_F(DescriptionInputTest, PanelScreenshotsInEveryLanguage)
{
    QString dir = qEnvironmentVariable("WISP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = TestEnvironment::makeTempDir("screenshots");
    QDir().mkpath(dir);
    // Keeps the date in the preview the same, so the pictures of two runs can be compared.
    ScopedTestClock clock(QDateTime(QDate(2025, 3, 7), QTime(14, 5), QTimeZone::utc()));
    // Matches lower-case words or digits joined by underscores, such as "some_text_key", the look
    // of a key shown in place of its translation. "Skip" does not match, having a capital letter
    // and no underscore.
    static const QRegularExpression rawKey(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)+$"));

    for (const LanguageManager::Language& language : LanguageManager::supportedLanguages()) {
        // The language is set by its display name while the font goes by the language code. Both
        // come before open(), so the panel is built with them.
        LanguageManager::shared().setLanguage(language.displayName);
        Fonts::applyApplicationFont(language.code);
        for (const bool dark : {false, true}) {
            // The palette belongs to the whole application. It is saved on each pass and put back
            // at the end, so the dark colours do not spill into the next light picture.
            const QPalette saved = QApplication::palette();
            if (dark) {
                QPalette p = saved;
                p.setColor(QPalette::Window, QColor(0x1F, 0x1F, 0x21));
                p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
                p.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2D));
                p.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
                p.setColor(QPalette::Button, QColor(0x33, 0x33, 0x36));
                p.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
                p.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
                QApplication::setPalette(p);
            }
            Outcome outcome;
            // The description's 36 characters stay under the limit of 50, but the whole file name
            // comes to 75 and is too wide for the panel, which the scroll checks below rely on.
            DescriptionInputPanel* panel = open(outcome, "Wisp Backup", "1.4.2", "before the release of the login flow");
            ASSERT_NE(panel, nullptr);
            // Names the language and the theme, for example "en-dark", both in failure messages
            // and in the picture's file name, so no picture overwrites another.
            const std::string where = language.code.toStdString() + (dark ? "-dark" : "-light");
            EXPECT_EQ(panel->size(), QSize(400, 420)) << where;
            // The pre-filled name is long: its end is in view from the start.
            QScrollBar* bar = panel->previewScrollArea()->horizontalScrollBar();
            EXPECT_GT(bar->maximum(), 0) << where;
            EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }, 1500)) << where;
            for (QLabel* label : panel->findChildren<QLabel*>()) {
                // The preview label is skipped because it is meant to be wider than its view and
                // to scroll. Hidden and empty labels have nothing that could be cut.
                if (!label->isVisible() || label->text().isEmpty() || label == panel->previewLabel())
                    continue;
                EXPECT_FALSE(rawKey.match(label->text()).hasMatch()) << where << ": " << label->text().toStdString();
                // A wrapping label has no single natural size, so it is asked how tall it must be
                // at the width it really has. For such labels the width check below always holds
                // and the height check does the work.
                const QSize hint = label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width()))
                                                     : label->sizeHint();
                EXPECT_GE(label->width(), hint.width()) << where << ": " << label->text().toStdString();
                EXPECT_GE(label->height(), hint.height()) << where << ": " << label->text().toStdString();
            }
            // A button's text stays on one line, so a translation that is too long shows as
            // missing width.
            for (QPushButton* button : {panel->skipButton(), panel->confirmButton()})
                EXPECT_GE(button->width(), button->sizeHint().width()) << where << ": " << button->text().toStdString();
            // Nothing runs past the bottom edge.
            EXPECT_LE(panel->confirmButton()->geometry().bottom(), panel->height()) << where;
            EXPECT_TRUE(panel->grab().save(dir + "/description-" + QString::fromStdString(where) + ".png"));
            // Has to happen while outcome still exists, as the cancel callback writes to it. It
            // also leaves no open request for the next pass.
            manager().cancel();
            settle();
            QApplication::setPalette(saved);
        }
    }
    // Language and font are application-wide, and later tests expect English.
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
    Fonts::applyApplicationFont(QStringLiteral("en"));
}
