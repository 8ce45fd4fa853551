// label: activity
#include "fakes/ActivityFakes.h"
#include "support/TestEnvironment.h"
#include "triggers/ActivityDetectionManager.h"
#include "util/Clock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wisp;
using wisp::test::FakeActivityPlatform;

namespace {

const QDateTime kStart(QDate(2024, 5, 6), QTime(9, 0), QTimeZone::utc());

// The clock is declared first because the detector reads its start time when it is made, and the
// detector last so that it is destroyed before the platform it came from.
struct DetectorTest : ::testing::Test {
    ScopedTestClock clock{kStart};
    FakeActivityPlatform platform;
    std::unique_ptr<ActivityDetectionManager> detector = platform.makeDetector();

    // Lets every input and the IDE check go stale.
    void goIdle()
    {
        // 100 s is past the 30 s that input keeps the user active and the 5 s between IDE checks.
        // The assertion below leaves this helper alone; the calling test goes on.
        clock.advance(100);
        detector->performActivityCheck();
        ASSERT_FALSE(detector->isUserActive());
    }
};

} // namespace

TEST_F(DetectorTest, FreshDetectorCountsAsActiveAndMonitors)
{
    EXPECT_EQ(detector->lastActivityTime(), kStart);
    EXPECT_EQ(detector->lastKeyboardTime(), kStart);
    EXPECT_EQ(detector->lastMouseTime(), kStart);
    EXPECT_EQ(platform.input->starts, 1);
    EXPECT_TRUE(detector->isActivityTimerRunning());
    // The start times are set, but the flag stays off until a check has run.
    EXPECT_FALSE(detector->isUserActive());

    clock.advance(10);
    detector->performActivityCheck();
    EXPECT_TRUE(detector->isUserActive());
    // The start counts as input, so a check 10 s later finds the user active and moves the
    // activity time to that check. The 59 s that follow are counted from there and stay just below
    // the 60 s bound of Burst.
    EXPECT_EQ(detector->lastActivityTime(), kStart.addSecs(10));
    clock.advance(59);
    EXPECT_EQ(detector->currentActivityLevel(), ActivityLevel::Burst);
}

TEST_F(DetectorTest, KeyboardKeepsTheUserActiveForThirtySeconds)
{
    goIdle();
    // Made after goIdle(), so that going idle is not among the changes counted.
    QSignalSpy changes(detector.get(), &ActivityDetectionManager::isUserActiveChanged);
    platform.input->pressKey();
    EXPECT_TRUE(detector->isUserActive());
    EXPECT_EQ(detector->lastActivityTime(), clock.now());
    const QDateTime pressed = clock.now();

    clock.advance(29);
    detector->performActivityCheck();
    EXPECT_TRUE(detector->isUserActive());
    clock.advance(1);
    detector->performActivityCheck();
    EXPECT_FALSE(detector->isUserActive());
    // The activity time is that of the last check that found the user active, at 29 s, and not
    // that of the key press. The check at 30 s finds the user idle and leaves it alone.
    EXPECT_EQ(detector->lastActivityTime(), pressed.addSecs(29));
    // One change to active at the key press, one back at 30 s.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(DetectorTest, SmallMouseMovesOnlyRefreshTheMouseTime)
{
    goIdle();
    platform.input->moveMouse(QPointF(3, 4)); // exactly 5 points from (0, 0)
    EXPECT_FALSE(detector->isUserActive());
    EXPECT_EQ(detector->lastMouseTime(), clock.now());
    // A small move does not become the new reference point, so the next distance is measured from
    // (0, 0) again.
    EXPECT_EQ(detector->lastMousePosition(), QPointF(0, 0));
    clock.advance(1);
    detector->performActivityCheck(); // the refreshed mouse time counts here
    EXPECT_TRUE(detector->isUserActive());

    goIdle();
    // 5.1 points from (0, 0): a move has to exceed 5 points to count by itself.
    platform.input->moveMouse(QPointF(5.1, 0));
    EXPECT_TRUE(detector->isUserActive());
    EXPECT_EQ(detector->lastMousePosition(), QPointF(5.1, 0));
    EXPECT_EQ(detector->lastActivityTime(), clock.now());
}

TEST_F(DetectorTest, EditorAndTerminalInFront)
{
    struct Case {
        const char* instance;
        const char* cls;
        bool ide;
        bool terminal;
    };
    // The two flags are independent: "code" sets both, "slack" the terminal one alone.
    const Case cases[] = {
        {"code", "Code", true, true},
        {"com.microsoft.VSCode", "", true, true},
        {"jetbrains-idea", "jetbrains-idea", true, false},
        {"sublime_text", "Sublime_text", true, false},
        {"gnome-terminal-server", "Gnome-terminal", false, true},
        {"Alacritty", "Alacritty", false, true},
        {"slack", "Slack", false, true},
        {"CODE", "CODE", false, false}, // matching is case-sensitive
        {"firefox", "firefox", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instance);
        platform.window->setFront(QString::fromUtf8(c.instance), QString::fromUtf8(c.cls));
        // The IDE check looks again after 5 s at the earliest; without this step a row would see
        // the result of the one before.
        clock.advance(5);
        detector->performActivityCheck();
        EXPECT_EQ(detector->isIDEFocused(), c.ide);
        EXPECT_EQ(detector->isTerminalFocused(), c.terminal);
    }
    // No application in front at all has to clear both flags.
    platform.window->app.reset();
    clock.advance(5);
    detector->performActivityCheck();
    EXPECT_FALSE(detector->isIDEFocused());
    EXPECT_FALSE(detector->isTerminalFocused());
}

TEST_F(DetectorTest, EditorInFrontKeepsTheUserActiveAndIsCheckedAtMostEveryFiveSeconds)
{
    platform.window->setFront(QStringLiteral("code"), QStringLiteral("Code"));
    clock.advance(100);
    detector->performActivityCheck();
    EXPECT_TRUE(detector->isIDEFocused());
    EXPECT_TRUE(detector->isUserActive()); // no input for 100 s

    platform.window->setFront(QStringLiteral("firefox"));
    clock.advance(4);
    // Called directly, so that the interval alone is tested: 4 s after the last look the old
    // answer stays, at 5 s the window is asked again.
    detector->checkIDEFocus();
    EXPECT_TRUE(detector->isIDEFocused()); // too soon to look again
    clock.advance(1);
    detector->checkIDEFocus();
    EXPECT_FALSE(detector->isIDEFocused());
}

TEST_F(DetectorTest, TerminalEditorFromRecentTypingOrTheProcessList)
{
    platform.window->setFront(QStringLiteral("kitty"), QStringLiteral("kitty"));
    platform.processes->names = QStringList{QStringLiteral("bash"), QStringLiteral("nvim")};
    platform.input->pressKey();
    clock.advance(59);
    detector->performActivityCheck();
    EXPECT_TRUE(detector->isTerminalEditorActive());
    // A key pressed 59 s ago in a terminal is enough, so the process list is not asked for.
    EXPECT_EQ(platform.processes->calls, 0);

    // Not in front any more: off without asking.
    platform.window->setFront(QStringLiteral("firefox"));
    // The clock has not moved since the last check: this flag follows the window in front at once,
    // without the 5 s wait of the IDE check.
    detector->performActivityCheck();
    EXPECT_FALSE(detector->isTerminalEditorActive());

    platform.window->setFront(QStringLiteral("kitty"), QStringLiteral("kitty"));
    clock.advance(2); // last key 61 s ago
    detector->performActivityCheck();
    EXPECT_EQ(platform.processes->calls, 1);
    EXPECT_TRUE(detector->isTerminalEditorActive());
    // The last key is well past its 30 s, so the editor is what keeps the user active.
    EXPECT_TRUE(detector->isUserActive()); // terminal in front with an editor running

    // No editor in the list: the flag keeps its value.
    platform.processes->names = QStringList{QStringLiteral("bash")};
    // Once on, the flag goes off when the terminal leaves the front and not when the editor leaves
    // the list. The loop below has to switch windows between its cases for that reason.
    detector->performActivityCheck();
    EXPECT_TRUE(detector->isTerminalEditorActive());

    // Editor names count as whole words of a process name only.
    struct Case {
        QStringList names;
        bool editor;
    };
    // "evince" and "nanoc" merely contain or begin with an editor's name, while a dot, a slash or
    // a hyphen ends a word. Case does not matter here, unlike in the names of the application in
    // front.
    const Case cases[] = {
        {{QStringLiteral("dconf-service"), QStringLiteral("evince"), QStringLiteral("nanoc")}, false},
        {{QStringLiteral("vim.basic")}, true},
        {{QStringLiteral("/usr/bin/NANO")}, true},
        {{QStringLiteral("emacs-gtk")}, true},
        {{QStringLiteral("hx")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(QLatin1Char(' ')).toStdString());
        // Switch the terminal away and back so the flag starts off.
        platform.window->setFront(QStringLiteral("firefox"));
        detector->performActivityCheck();
        platform.window->setFront(QStringLiteral("kitty"), QStringLiteral("kitty"));
        platform.processes->names = c.names;
        // The clock still stands 61 s after the last key, so recent typing cannot set the flag and
        // the list decides.
        detector->performActivityCheck();
        EXPECT_EQ(detector->isTerminalEditorActive(), c.editor);
    }

    // A lister that cannot start is not tried again.
    platform.processes->names.reset();
    const int callsBefore = platform.processes->calls;
    detector->performActivityCheck();
    EXPECT_FALSE(detector->canListProcesses());
    detector->performActivityCheck();
    // Two checks, one call: the first finds that the lister fails, the second does not ask.
    EXPECT_EQ(platform.processes->calls, callsBefore + 1);
    EXPECT_TRUE(detector->runningProcessList().isEmpty());
}

TEST(ActivityDetectionSandbox, SandboxedProcessListsNothing)
{
    ScopedTestClock clock(kStart);
    qputenv("APP_SANDBOX_CONTAINER_ID", "x");
    FakeActivityPlatform platform;
    auto detector = platform.makeDetector();
    // Taken away again as soon as the detector exists, so that later tests do not run as
    // sandboxed. The expectations below still hold because the detector keeps what it found when
    // it was made.
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    platform.processes->names = QStringList{QStringLiteral("vim")};
    platform.window->setFront(QStringLiteral("xterm"), QStringLiteral("XTerm"));
    // Without the sandbox this would turn the flag on: a terminal in front, vim in the list, and
    // no key for longer than 60 s.
    clock.advance(100);
    detector->performActivityCheck();
    EXPECT_FALSE(detector->canListProcesses());
    EXPECT_EQ(platform.processes->calls, 0);
    EXPECT_FALSE(detector->isTerminalEditorActive());
}

TEST_F(DetectorTest, ActivityLevelBoundsAreExclusive)
{
    const std::pair<qint64, ActivityLevel> cases[] = {
        {0, ActivityLevel::Burst},   {59, ActivityLevel::Burst},   {60, ActivityLevel::High},
        {299, ActivityLevel::High},  {300, ActivityLevel::Medium}, {1799, ActivityLevel::Medium},
        {1800, ActivityLevel::Low},  {90000, ActivityLevel::Low},
    };
    for (const auto& [idle, level] : cases) {
        // Each case has its own clock and detector, so its idle time counts from a fresh start.
        // The pairs sit on both sides of each bound: 59 s is still Burst, 60 s already High.
        ScopedTestClock local(kStart);
        FakeActivityPlatform p;
        auto d = p.makeDetector();
        local.advance(idle);
        EXPECT_EQ(d->currentActivityLevel(), level) << idle;
    }
    EXPECT_EQ(activityLevelRawValue(ActivityLevel::Burst), QStringLiteral("burst"));
    EXPECT_EQ(activityLevelFromRawValue(QStringLiteral("medium")), ActivityLevel::Medium);
    // Raw values are matched with their case; an unknown one gives no level.
    EXPECT_FALSE(activityLevelFromRawValue(QStringLiteral("Medium")));
    EXPECT_EQ(allActivityLevels().first(), ActivityLevel::Low);
}

TEST_F(DetectorTest, ClockChangesDoNotMoveIdleTimes)
{
    goIdle();
    platform.input->pressKey();
    clock.set(clock.now().addSecs(-3600)); // wall clock set back an hour
    // 31 s of monotonic time is past the 30 s a key press lasts. Measured by the wall clock, the
    // press would lie an hour ahead and the user would still count as active.
    clock.advanceMonotonicMs(31'000);
    detector->performActivityCheck();
    EXPECT_FALSE(detector->isUserActive());
}

TEST_F(DetectorTest, StoppedTimerLeavesInputOnAndStartRestartsIt)
{
    detector->stopActivityTimer();
    EXPECT_FALSE(detector->isActivityTimerRunning());
    // Runs its check by hand, so it works with the timer stopped.
    goIdle();
    platform.input->pressKey();
    EXPECT_TRUE(detector->isUserActive());
    detector->startMonitoring();
    EXPECT_TRUE(detector->isActivityTimerRunning());
    // Starting again brings back the timer but does not start the input source a second time.
    EXPECT_EQ(platform.input->starts, 1); // one input watch
}

TEST(ActivityDetectionNoInput, UnavailableInputIsRetriedOnTheNextStart)
{
    ScopedTestClock clock(kStart);
    auto input = std::make_unique<wisp::test::FakeInputActivitySource>();
    input->available = false;
    // The detector takes ownership of the source, so this pointer is good for as long as the
    // detector lives.
    auto* in = input.get();
    // Made without a window or a process source: checks still have to run, and the process list is
    // empty.
    ActivityDetectionManager detector(nullptr, std::move(input), nullptr);
    EXPECT_EQ(in->starts, 1);
    clock.advance(100);
    detector.performActivityCheck();
    EXPECT_FALSE(detector.isUserActive());
    EXPECT_TRUE(detector.runningProcessList().isEmpty());
    in->available = true;
    detector.startMonitoring();
    detector.startMonitoring();
    // One failed start when the detector was made and one that worked. The second
    // startMonitoring() finds the input running and adds none.
    EXPECT_EQ(in->starts, 2);
}
