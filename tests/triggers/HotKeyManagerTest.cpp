// label: hotkeys
#include "triggers/HotKeyManager.h"

#include "platform/CarbonKeyMap.h"
#include "app/LayerHooks.h"
#include "platform/GlobalHotKeyService.h"
#include "store/ProjectHotKeyRegistrar.h"
#include "triggers/DescriptionInputManager.h"
#include "ui/common/DescriptionInputPanel.h"
#include "util/Clock.h"

#include "fakes/HotKeyFakeService.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;
using namespace wisp::CarbonKeyMap;
using ::testing::HasSubstr;

namespace {

// Checks how the manager grants, refuses, presses, pauses and releases project hot keys, with a
// fake key service in place of the desktop. Each test registers projects through the shared
// manager, then compares the state it reports, the lines it prints and the grabs the fake still
// holds. A press travels from the fake through the manager, and through the description prompt if
// the configuration asks for it, to a recorded start request. No archive is written: a test ends a
// backup by calling the recorded completion itself. SetUp must rebuild the manager first, because
// the manager and the prompt are process-wide.
constexpr quint32 kCmdShift = CmdKey | ShiftKey;

// One start request as the manager issued it. The completion is kept rather than called, so a test
// decides when the backup ends and whether it succeeded.
struct StartedBackup {
    ProjectPtr project;
    BackupConfiguration config;
    std::optional<QString> description;
    std::function<void(bool)> completion;
};

// A missing name or version stays unset, which lets tests reach the fallback texts. createdDate is
// not set here; a test about which project is older has to set it itself.
ProjectPtr makeProject(const std::optional<QString>& name, const std::optional<QString>& version = std::nullopt)
{
    auto p = std::make_shared<Project>();
    // The fresh id keeps projects apart even when they share a name and path, and the state-change
    // signal reports this id.
    p->id = QUuid::createUuid();
    p->name = name;
    p->version = version;
    p->path = QStringLiteral("/tmp/project");
    p->isActive = true;
    return p;
}

// Builds an enabled shortcut that does not prompt unless told otherwise. The description "hotkey"
// is what the prompt is expected to offer as its starting text.
BackupConfiguration hotKeyConfig(quint16 keyCode, quint64 modifiers, bool enabled = true, bool ask = false)
{
    BackupConfiguration c;
    c.hotKeyEnabled = enabled;
    c.hotKeyKeyCode = keyCode;
    c.hotKeyModifiers = modifiers;
    c.alwaysAskForDescription = ask;
    c.defaultDescription = QStringLiteral("hotkey");
    return c;
}

// Gives each test a manager with a new fake service and two recording callbacks, so registrations,
// started backups and store saves can all be observed without a desktop or a store.
class HotKeyManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto fake = std::make_unique<HotKeyFakeService>();
        // Taken before the move below: afterwards the unique_ptr is empty and the dependencies own
        // the fake.
        service = fake.get();
        HotKeyManagerDependencies deps;
        deps.service = std::move(fake);
        deps.startBackup = [this](const ProjectPtr& p, const BackupConfiguration& c, const std::optional<QString>& d,
                                  std::function<void(bool)> done) { backups.append({p, c, d, std::move(done)}); };
        // Only counts, so a test can tell that a successful backup saved once and a failed one did
        // not save.
        deps.saveStore = [this] { ++saves; };
        HotKeyManager::resetForTesting(std::move(deps));
        // Needed by the prompt test, which waits for a real panel to become visible.
        LayerHooks::installDescriptionWindow();
    }
    void TearDown() override
    {
        DescriptionInputManager::resetForTesting();
        // An empty factory replaces the installed one, so the window setup does not carry over;
        // SetUp installs it again for the next test.
        DescriptionInputManager::installWindowFactory({});
    }

    // Looks up the shared instance at each call instead of keeping a reference, since
    // resetForTesting replaces what stands behind it.
    HotKeyManager& manager() { return HotKeyManager::shared(); }

    // Runs `action` and returns what it printed.
    template <typename F>
    std::string output(F action)
    {
        // Captures cannot be nested, so an action must not call output() itself. Manager calls
        // made outside this helper print to the normal test output and are not checked.
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }

    // Borrowed from the manager's dependencies. It stands for the service in use only until the
    // next resetForTesting.
    HotKeyFakeService* service = nullptr;
    QList<StartedBackup> backups;
    int saves = 0;
};

} // namespace

// Walks a table of shortcuts through registration. A disabled shortcut or one without a modifier
// is passed over silently as NotRegistered, while Shift alone counts as Refused and prints a line.
TEST_F(HotKeyManagerTest, RegistersOnlyEnabledShortcutsWithAModifierAndNeverShiftAlone)
{
    using State = HotKeyManager::RegistrationState;
    const std::string shiftOnly = "Refused hotkey with Shift as its only modifier for project: App\n";
    const struct {
        bool enabled;
        quint16 keyCode;
        quint64 modifiers;
        State state;
        std::string log;
    } cases[] = {
        {false, KeyB, kCmdShift, State::NotRegistered, ""},
        {true, KeyA, kCmdShift, State::Registered, "Registered hotkey for project: App\n"}, // code 0 is the A key
        {true, KeyB, 0, State::NotRegistered, ""},
        {true, KeyB, 0x80, State::NotRegistered, ""}, // no modifier among the bits: never a bare key
        {true, KeyB, kCmdShift, State::Registered, "Registered hotkey for project: App\n"},
        {true, KeyB, 0x1'0000'0000 | CmdKey, State::Registered, "Registered hotkey for project: App\n"}, // bits above 32 are not handed on
        {true, KeyB, ShiftKey, State::Refused, shiftOnly}, // would take the capital B from every program
        {true, KeyA, ShiftKey | 0x80, State::Refused, shiftOnly},
        {true, KeyB, ShiftKey | ControlKey, State::Registered, "Registered hotkey for project: App\n"},
    };
    // Each row gets its own project, so no earlier state can stand in for the result of this one.
    for (const auto& c : cases) {
        auto project = makeProject("App");
        const std::string log =
            output([&] { manager().registerHotKey(project, hotKeyConfig(c.keyCode, c.modifiers, c.enabled)); });
        EXPECT_EQ(manager().registrationState(*project), c.state) << c.keyCode << " " << c.modifiers;
        EXPECT_EQ(log, c.log) << c.keyCode << " " << c.modifiers;
        // Refusing in the reported state is not enough: the service must not have been left with a
        // grab either.
        if (c.state != State::Registered) {
            EXPECT_TRUE(service->held.empty());
        }
        // Without this the rows would affect each other: the Command+Shift+A grab from the second
        // row would still be held when the third expects nothing held.
        manager().unregisterAllHotKeys();
    }
    EXPECT_TRUE(service->held.empty());
}

// Editing a live shortcut into a refused one must not leave the old combination working behind a
// Refused state.
TEST_F(HotKeyManagerTest, ChangingAShortcutToShiftAloneLetsGoOfTheOldGrab)
{
    auto project = makeProject("App");
    output([&] { manager().registerHotKey(project, hotKeyConfig(KeyB, kCmdShift)); });
    ASSERT_EQ(service->held.size(), 1u);
    // Created after the first registration, so it counts only what the second one emits.
    QSignalSpy changed(&manager(), &HotKeyManager::registrationStateChanged);
    output([&] { manager().registerHotKey(project, hotKeyConfig(KeyB, ShiftKey)); });
    EXPECT_TRUE(service->held.empty());
    EXPECT_EQ(manager().registrationState(*project), HotKeyManager::RegistrationState::Refused);
    EXPECT_FALSE(service->press(KeyB, kCmdShift));
    // Dropping the old grab and refusing the new shortcut reach listeners as one change, not as a
    // NotRegistered step followed by Refused.
    EXPECT_EQ(changed.size(), 1);
}

// The log line is printed even for a project that holds nothing, whereas the service is called
// only for keys really held.
TEST_F(HotKeyManagerTest, UnregisterLogsAlwaysAndFreesTheKey)
{
    auto project = makeProject("App");
    manager().registerHotKey(project, hotKeyConfig(KeyB, kCmdShift));
    ASSERT_EQ(service->held.size(), 1u);

    EXPECT_EQ(output([&] { manager().unregisterHotKey(project); }), "Unregistered hotkey for project: App\n");
    EXPECT_TRUE(service->held.empty());
    EXPECT_EQ(manager().registrationState(*project), HotKeyManager::RegistrationState::NotRegistered);
    EXPECT_FALSE(service->press(KeyB, kCmdShift));

    // A project without a shortcut, and one without a name.
    auto nameless = makeProject(std::nullopt);
    EXPECT_EQ(output([&] { manager().unregisterHotKey(nameless); }), "Unregistered hotkey for project: Unknown\n");
    EXPECT_EQ(output([&] { manager().registerHotKey(nameless, hotKeyConfig(KeyB, kCmdShift)); }),
              "Registered hotkey for project: Unknown\n");

    // Unregistering all: no log, nothing held.
    manager().registerHotKey(makeProject("Other"), hotKeyConfig(1, kCmdShift));
    EXPECT_EQ(output([&] { manager().unregisterAllHotKeys(); }), "");
    EXPECT_TRUE(service->held.empty());
    // One call for App, then one each for the nameless project and Other when all are released.
    // The earlier unregister of the nameless project adds none, as it held no key.
    EXPECT_EQ(service->unregisterCalls, 3);
}

// A project has at most one grab. Registering it again replaces the old combination rather than
// adding a second one.
TEST_F(HotKeyManagerTest, ReRegisteringAProjectReleasesItsOldCombination)
{
    auto project = makeProject("App");
    manager().registerHotKey(project, hotKeyConfig(KeyB, kCmdShift));
    manager().registerHotKey(project, hotKeyConfig(1, CmdKey | OptionKey));
    // One grab after two registrations shows the replacement; the next check shows that the one
    // left is not the old one.
    ASSERT_EQ(service->held.size(), 1u);
    EXPECT_FALSE(service->idFor(KeyB, kCmdShift).has_value());
    // The old combination is free for another project.
    auto other = makeProject("Other");
    manager().registerHotKey(other, hotKeyConfig(KeyB, kCmdShift));
    EXPECT_EQ(manager().registrationState(*other), HotKeyManager::RegistrationState::Registered);
}

// Neither project has a creation date set here, and the one that registered first keeps the key.
TEST_F(HotKeyManagerTest, ASecondProjectOnTheSameCombinationIsRefused)
{
    auto first = makeProject("First");
    auto second = makeProject("Second");
    manager().registerHotKey(first, hotKeyConfig(KeyB, kCmdShift));
    // Extra bits outside the four modifiers do not make it another combination.
    const std::string log = output([&] { manager().registerHotKey(second, hotKeyConfig(KeyB, kCmdShift | 0x80)); });
    EXPECT_EQ(log, "Failed to register hotkey: -9878\n");
    EXPECT_EQ(manager().registrationState(*second), HotKeyManager::RegistrationState::Refused);
    // The status keeps the service's error code, the same -9878 that is printed, so the reason for
    // a refusal can still be read later.
    EXPECT_EQ(manager().registrationStatus(*second), GlobalHotKeyService::HotKeyExistsError);
    EXPECT_EQ(manager().registrationState(*first), HotKeyManager::RegistrationState::Registered);

    // The press still backs up the first project only.
    ASSERT_TRUE(service->press(KeyB, kCmdShift));
    ASSERT_TRUE(waitUntil([&] { return !backups.isEmpty(); }));
    // The wait above ends at the first backup. These extra 50 ms give a wrong second one time to
    // arrive before the count is checked.
    spinEventLoop(50);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(backups[0].project, first);

    // Unregistering the refused project clears its state and leaves the first alone.
    manager().unregisterHotKey(second);
    EXPECT_EQ(manager().registrationState(*second), HotKeyManager::RegistrationState::NotRegistered);
    EXPECT_EQ(manager().registrationState(*first), HotKeyManager::RegistrationState::Registered);
}

// The creation date settles a conflict, so the result does not depend on the order in which
// projects are registered.
TEST_F(HotKeyManagerTest, TheOlderProjectKeepsAContestedCombinationInAnyOrder)
{
    const QDateTime t0(QDate(2025, 1, 1), QTime(9, 0), QTimeZone::utc());
    auto older = makeProject("Older");
    older->createdDate = t0;
    auto newer = makeProject("Newer");
    // One minute later is enough to make this the newer project, which has to give way even when
    // it holds the key first.
    newer->createdDate = t0.addSecs(60);

    // The registry registers newest first: the older project still wins.
    manager().registerHotKey(newer, hotKeyConfig(KeyB, kCmdShift));
    const std::string log = output([&] { manager().registerHotKey(older, hotKeyConfig(KeyB, kCmdShift)); });
    // A single call prints both lines: the failure comes first, and the older project then ends up
    // registered.
    EXPECT_EQ(log, "Failed to register hotkey: -9878\nRegistered hotkey for project: Older\n");
    EXPECT_EQ(manager().registrationState(*older), HotKeyManager::RegistrationState::Registered);
    EXPECT_EQ(manager().registrationState(*newer), HotKeyManager::RegistrationState::Refused);
    // The key changed hands. The newer project's grab is gone, not kept beside the older one's.
    EXPECT_EQ(service->held.size(), 1u);

    ASSERT_TRUE(service->press(KeyB, kCmdShift));
    ASSERT_TRUE(waitUntil([&] { return !backups.isEmpty(); }));
    EXPECT_EQ(backups[0].project, older);

    // And in the other order.
    manager().unregisterAllHotKeys();
    manager().registerHotKey(older, hotKeyConfig(KeyB, kCmdShift));
    manager().registerHotKey(newer, hotKeyConfig(KeyB, kCmdShift));
    EXPECT_EQ(manager().registrationState(*older), HotKeyManager::RegistrationState::Registered);
    EXPECT_EQ(manager().registrationState(*newer), HotKeyManager::RegistrationState::Refused);
}

// Here the refusal comes from the service and not from another project. It must show in the log,
// in the state and in a signal that names the project.
TEST_F(HotKeyManagerTest, RefusalByTheDesktopIsLoggedAndShown)
{
    // Marks the combination as held by another program before the manager asks for it.
    service->takenElsewhere.append({KeyB, kCmdShift});
    auto project = makeProject("App");
    QSignalSpy changed(&manager(), &HotKeyManager::registrationStateChanged);
    EXPECT_EQ(output([&] { manager().registerHotKey(project, hotKeyConfig(KeyB, kCmdShift)); }),
              "Failed to register hotkey: -9878\n");
    EXPECT_EQ(manager().registrationState(*project), HotKeyManager::RegistrationState::Refused);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toUuid(), project->id);

    // A key the keyboard lacks.
    auto odd = makeProject("Odd");
    // Code 10 gets a different error, -9879, so an unusable key can be told apart from a taken
    // one.
    EXPECT_EQ(output([&] { manager().registerHotKey(odd, hotKeyConfig(10, kCmdShift)); }),
              "Failed to register hotkey: -9879\n");
    // A reload starts from scratch.
    manager().unregisterAllHotKeys();
    EXPECT_EQ(manager().registrationState(*project), HotKeyManager::RegistrationState::NotRegistered);
}

// Follows one press from the event to the stamp on the project, calling the event handler directly
// so that its return codes can be checked.
TEST_F(HotKeyManagerTest, PressStartsOneBackupWithTheRegisteredConfiguration)
{
    // A fixed time lets the stamp be compared exactly rather than within a tolerance.
    ScopedTestClock clock(QDateTime(QDate(2025, 3, 7), QTime(14, 5), QTimeZone::utc()));
    auto project = makeProject("App");
    const BackupConfiguration registered = hotKeyConfig(KeyB, kCmdShift);
    manager().registerHotKey(project, registered);
    // The optional is read without a check, so the project must be registered by this point.
    const quint32 signature = *manager().signatureFor(*project);

    EXPECT_EQ(manager().handleHotKeyEvent(std::nullopt), HotKeyManager::EventNotHandledErr);
    // Only one key is registered, so the next number belongs to no project. Neither this event nor
    // the one without a signature may start a backup.
    EXPECT_EQ(manager().handleHotKeyEvent(signature + 1), HotKeyManager::EventNotHandledErr);
    EXPECT_EQ(manager().handleHotKeyEvent(signature), HotKeyManager::NoErr);
    EXPECT_TRUE(backups.isEmpty()) << "the backup starts in a later turn";
    // The queued start runs only when the event loop turns; without this the list would still be
    // empty.
    spinEventLoop(50);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(backups[0].project, project);
    EXPECT_EQ(backups[0].config, registered);
    EXPECT_FALSE(backups[0].description.has_value()); // the default description applies
    EXPECT_EQ(manager().registrationState(*project), HotKeyManager::RegistrationState::Registered);

    // Success stamps the project and saves; failure changes nothing.
    backups[0].completion(true);
    EXPECT_EQ(project->lastBackupDate, clock.now());
    EXPECT_EQ(saves, 1);

    clock.advance(60);
    manager().handleHotKeyEvent(signature);
    spinEventLoop(50);
    ASSERT_EQ(backups.size(), 2);
    backups[1].completion(false);
    // The clock now reads 14:06, so subtracting 60 seconds gives 14:05, the stamp of the earlier
    // success. The failed run did not move it.
    EXPECT_EQ(project->lastBackupDate, clock.now().addSecs(-60));
    EXPECT_EQ(saves, 1);
}

// Takes the prompt through its three outcomes: typed text, confirmed empty text and cancel. The
// project has no name, so the panel must show its fallback title.
TEST_F(HotKeyManagerTest, PromptDecidesTheDescriptionOrStopsTheBackup)
{
    auto project = makeProject(std::nullopt, QStringLiteral("2.1"));
    manager().registerHotKey(project, hotKeyConfig(KeyB, kCmdShift, true, /*ask*/ true));
    DescriptionInputManager& prompt = DescriptionInputManager::shared();
    // Looks the field up at each use. It dereferences the panel, so call it only once a panel
    // exists.
    auto field = [&] { return qobject_cast<DescriptionInputPanel*>(prompt.panel())->textField(); };

    // Also checks that each prompt starts from the configured description, so text typed in an
    // earlier round is not carried over.
    auto pressAndWaitForPanel = [&] {
        ASSERT_TRUE(service->press(KeyB, kCmdShift));
        ASSERT_TRUE(waitUntil([&] { return prompt.panel() && prompt.panel()->isVisible(); }));
        EXPECT_EQ(prompt.projectName(), "Unknown Project");
        EXPECT_EQ(prompt.projectVersion(), "2.1");
        EXPECT_EQ(prompt.descriptionText(), "hotkey");
    };

    // Confirmed with a typed text.
    pressAndWaitForPanel();
    field()->selectAll();
    QTest::keyClicks(field(), "before release");
    QTest::keyClick(field(), Qt::Key_Return);
    // Checked without waiting: confirming the prompt starts the backup within the key event
    // itself, unlike an unprompted press.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(backups[0].description, std::optional<QString>("before release"));

    // Confirmed on an emptied field: an empty description, not the default.
    pressAndWaitForPanel();
    field()->clear();
    prompt.setDescriptionText(QString());
    prompt.confirm();
    ASSERT_EQ(backups.size(), 2);
    // An optional holding an empty string differs from an empty optional, which would mean that
    // the default description applies.
    EXPECT_EQ(backups[1].description, std::optional<QString>(QString()));

    // Cancelled: no backup, no change to the project.
    pressAndWaitForPanel();
    QTest::keyClick(field(), Qt::Key_Escape);
    // Gives a backup started by mistake time to show up before the count is compared with 2.
    spinEventLoop(100);
    EXPECT_EQ(backups.size(), 2);
    EXPECT_FALSE(project->lastBackupDate.has_value());
    EXPECT_EQ(saves, 0);
}

// Pauses are counted, so two callers can pause independently and the keys return only when both
// have resumed.
TEST_F(HotKeyManagerTest, PauseLetsGoOfEveryGrabUntilTheLastResume)
{
    auto a = makeProject("A");
    auto b = makeProject("B");
    manager().registerHotKey(a, hotKeyConfig(KeyB, kCmdShift));
    manager().registerHotKey(b, hotKeyConfig(1, kCmdShift));

    manager().pauseAllHotKeys();
    manager().pauseAllHotKeys();
    EXPECT_TRUE(service->isSuspended());
    EXPECT_FALSE(service->press(KeyB, kCmdShift));
    // The first of two resumes leaves one pause open, so the service stays suspended.
    manager().resumeAllHotKeys();
    EXPECT_TRUE(manager().isPaused());
    EXPECT_TRUE(service->isSuspended());

    // Meanwhile another program takes B's combination.
    service->takenElsewhere.append({1, kCmdShift});
    // The last resume asks for the keys again. A gets its own back, while B is now refused and
    // prints the failure line.
    std::string log = output([&] { manager().resumeAllHotKeys(); });
    EXPECT_FALSE(service->isSuspended());
    EXPECT_EQ(log, "Failed to register hotkey: -9878\n");
    EXPECT_EQ(manager().registrationState(*a), HotKeyManager::RegistrationState::Registered);
    EXPECT_EQ(manager().registrationState(*b), HotKeyManager::RegistrationState::Refused);
    EXPECT_TRUE(service->press(KeyB, kCmdShift));

    // An extra resume does nothing.
    manager().resumeAllHotKeys();
    EXPECT_FALSE(manager().isPaused());
}

// The registry reaches the manager through the registrar interface, so a registration made there
// must appear in the manager's own state.
TEST_F(HotKeyManagerTest, IsTheRegistrysRegistrarAndLogsAFailedInstall)
{
    auto project = makeProject("App");
    ProjectHotKeyRegistrar::shared().registerHotKey(project, hotKeyConfig(KeyB, kCmdShift));
    EXPECT_EQ(manager().registrationState(*project), HotKeyManager::RegistrationState::Registered);

    auto broken = std::make_unique<HotKeyFakeService>();
    // A non-zero status makes the fake report that its event handler could not be installed.
    broken->installStatusValue = 1;
    HotKeyManagerDependencies deps;
    deps.service = std::move(broken);
    // The reset runs inside the capture because the handler is installed, and its failure printed,
    // while the manager is being rebuilt. From here on, service no longer points to the fake in
    // use.
    EXPECT_EQ(output([&] { HotKeyManager::resetForTesting(std::move(deps)); }),
              "Failed to install hotkey event handler: 1\n");
}
