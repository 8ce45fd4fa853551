// label: settings_view
// The Settings tab: launch at login, the notification switches, the goal,
// theme and language pages, and a language switch reaching the whole popover.
#include "ui/settings/SettingsView.h"

#include "app/AppState.h"
#include "app/HeaderMenu.h"
#include "app/MainPopoverView.h"
#include "app/TabContentView.h"
#include "app/TabViewRegistry.h"
#include "app/ThemeManager.h"
#include "support/FakeViewServices.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "support/TestEnvironment.h"
#include "ui/common/Tints.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// A test sets the fakes and the stored defaults first and then calls open(), which builds the view
// from them. find() looks inside that view, so it can be used only after open(). The view is held
// by pointer so that it can be made late and destroyed early.
struct SettingsViewTest : ::testing::Test {
    FakeViewServices services;
    // Both references name members of services, so a test that changes them changes what
    // environment() was made from. They must stay below services, since members are initialised in
    // the order they are declared.
    FakeLaunchAtLogin& launcher = services.launchAtLogin;
    FakeNotificationCenter& notifications = services.notifications;
    FixedColorScheme desktop{ColorSchemeSource::Scheme::Light};
    std::unique_ptr<SettingsView> view;

    void SetUp() override
    {
        // The fixed light scheme keeps the colour checks independent of the machine's desktop. The
        // manager gets the address of a fixture member, so TearDown resets it again before that
        // member is destroyed.
        ThemeManager::resetForTesting(&desktop);
        // Values left by an earlier test would change the starting state: the goal test expects 6
        // hours, and the notification test expects both switches on.
        for (const char* key : {"launchAtLogin", "notifyOnCompletion", "notifyOnFailure", "todayGoalSeconds"})
            UserDefaults::standard().remove(QLatin1String(key));
    }
    void TearDown() override
    {
        // The view goes first, so no widget is left to react when the theme manager is reset.
        view.reset();
        ThemeManager::resetForTesting();
    }
    void open()
    {
        view = std::make_unique<SettingsView>(services.environment());
        view->resize(730, 700);
        // The view has to be shown, because isVisible() is false for a child of a hidden window
        // and the error label's checks would then mean nothing.
        view->show();
        QCoreApplication::processEvents();
    }
    // A missing widget is reported by name and null is returned; the test runs on, so a caller
    // that uses the pointer crashes just after that message. ASSERT_NE is no option here, as it
    // needs a function that returns void.
    template <typename T>
    T* find(const char* name) const
    {
        T* widget = view->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Clicks 5 pixels from the left edge at half height, where a check box has its indicator. The
    // default target is the centre, which in a widget stretched across the page can lie beyond the
    // box and its text, where a click does nothing.
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2)); }
};

} // namespace

TEST_F(SettingsViewTest, LaunchAtLoginShowsTheDesktopsStateAndPutsBackAFailedChange)
{
    launcher.enabled = true; // the entry exists, whatever was stored
    // The stored value contradicts the launcher on purpose: a checked box then proves that the
    // view asks the desktop and not the defaults.
    UserDefaults::standard().set("launchAtLogin", false);
    open();
    auto* launch = find<QCheckBox>("settingsLaunchAtLogin");
    auto* error = find<QLabel>("settingsLaunchAtLoginError");
    EXPECT_TRUE(launch->isChecked());
    EXPECT_FALSE(error->isVisible());

    // From here the fake refuses changes. The click unchecks the box, the change fails, and the
    // box has to return to checked with the reason shown.
    launcher.failure = "the autostart folder is read-only";
    click(launch);
    EXPECT_TRUE(launch->isChecked()); // put back
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains("the autostart folder is read-only"));

    // With the refusal lifted the same click goes through, and the box, the launcher and the
    // stored value must all agree on off, with the old error hidden.
    launcher.failure.clear();
    click(launch);
    EXPECT_FALSE(launch->isChecked());
    EXPECT_FALSE(launcher.enabled);
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(UserDefaults::standard().boolean("launchAtLogin"), false);

    auto* tray = find<QCheckBox>("settingsShowTrayIcon");
    EXPECT_TRUE(tray->isChecked());
    EXPECT_FALSE(tray->isEnabled());
}

TEST_F(SettingsViewTest, NotificationPageShowsTheStatusAndTheTestNeedsASwitchOn)
{
    notifications.status = NotificationAuthorizationStatus::Authorized;
    open();
    auto* status = find<QLabel>("settingsPermissionStatus");
    // The status text may arrive after open() has returned, so the test polls for it before it
    // reads the colour.
    ASSERT_TRUE(waitUntil([&] { return status->text() == "Granted"; }));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), tintColor(Tint::Green));
    auto* test = find<QPushButton>("settingsTestNotification");
    EXPECT_TRUE(test->isEnabled());
    // Both switches start on, so these two clicks turn both off, which disables the test button.
    // Turning one back on is enough to enable it again.
    click(find<QCheckBox>("settingsNotifyOnCompletion"));
    click(find<QCheckBox>("settingsNotifyOnFailure"));
    EXPECT_FALSE(test->isEnabled());
    EXPECT_EQ(UserDefaults::standard().boolean("notifyOnFailure"), false);
    click(find<QCheckBox>("settingsNotifyOnFailure"));
    // A disabled button ignores clicks, so without this stop the wait below would only run into
    // its timeout.
    ASSERT_TRUE(test->isEnabled());
    QTest::mouseClick(test, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return notifications.requests.size() == 1; }));
    EXPECT_EQ(notifications.requests.first().identifier, "test-notification");
}

TEST_F(SettingsViewTest, TypedGoalAndStepperAreStoredAtOnce)
{
    open();
    auto* field = find<QLineEdit>("settingsGoalField");
    auto* stepper = find<QDoubleSpinBox>("settingsGoalStepper");
    // With no stored goal both widgets show six hours, each in its own format: the field drops a
    // zero fraction, the stepper keeps one decimal and the unit.
    EXPECT_EQ(field->text(), "6");
    EXPECT_EQ(stepper->text(), "6.0 h");
    // A comma counts as the decimal sign: 7.5 hours times 3600 gives the 27000 seconds stored, and
    // the field is rewritten with a point.
    field->setText("7,5");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(UserDefaults::standard().real("todayGoalSeconds"), 27000.0);
    EXPECT_EQ(field->text(), "7.5");
    EXPECT_EQ(stepper->text(), "7.5 h");
    field->setText(" 9");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), " 9"); // refused, kept as typed
    EXPECT_EQ(UserDefaults::standard().real("todayGoalSeconds"), 27000.0);
    // The step is half an hour and starts from the stored goal, not from the refused text: 7.5
    // becomes 8 hours, or 28800 seconds, and the field follows.
    stepper->stepUp();
    EXPECT_EQ(UserDefaults::standard().real("todayGoalSeconds"), 28800.0);
    EXPECT_EQ(field->text(), "8");
}

TEST_F(SettingsViewTest, ThemeAppliesAtOnce)
{
    open();
    auto* picker = find<QComboBox>("settingsThemePicker");
    EXPECT_EQ(picker->currentIndex(), 0); // system
    // The signal is emitted by hand because Qt sends activated only for a user's choice, not for
    // setCurrentIndex(). Index 2 is dark and index 1 light.
    emit picker->activated(2);
    EXPECT_EQ(ThemeManager::shared().currentTheme(), ThemeMode::Dark);
    EXPECT_TRUE(isDarkPalette(QApplication::palette()));
    EXPECT_EQ(UserDefaults::standard().string("selectedTheme"), "dark");
    emit picker->activated(1);
    EXPECT_FALSE(isDarkPalette(QApplication::palette()));
}

TEST_F(SettingsViewTest, ScreenReadersReadEachPickerWithItsLabel)
{
    // On Linux a combo box's accessible name is its current text; the label comes through the relation.
    open();
    for (const auto& [name, label] : {std::pair{"settingsThemePicker", "Choose a theme"},
                                      std::pair{"settingsLanguagePicker", "Choose a language"}}) {
        SCOPED_TRACE(name);
        QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(find<QComboBox>(name));
        const auto labels = picker->relations(QAccessible::Label);
        // The check has to stop the test here, since first() on an empty list is not allowed.
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.first().first->text(QAccessible::Name), label);
    }
}

TEST_F(SettingsViewTest, ALanguageChosenOnThePageRetranslatesThePopover)
{
    TabViewRegistry registry;
    registry.setFactory(AppState::Tab::Settings,
                        [](const ViewEnvironment& env, QWidget* parent) -> QWidget* { return new SettingsView(env, parent); });
    AppState state;
    HeaderMenu menu;
    ViewEnvironment env = services.environment();
    // The environment holds a plain pointer to state. state, menu and registry are declared before
    // the popover, so they are destroyed after it.
    env.appState = &state;
    MainPopoverView popover(env, &menu, registry, [] { return QStringLiteral("3"); });
    // The shell's part: every text of the popover again, a turn after the switch.
    QObject::connect(&LanguageManager::shared(), &LanguageManager::languageChanged, &state,
                     [&state] { QTimer::singleShot(0, &state, &AppState::sendObjectWillChange); });
    state.setSelectedTab(AppState::Tab::Settings);
    popover.show();
    processPendingEvents();
    auto* picker = popover.findChild<QComboBox*>("settingsLanguagePicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText(), "English");
    emit picker->activated(picker->findText("Deutsch"));
    EXPECT_EQ(LanguageManager::shared().currentLanguage(), "Deutsch");
    // The retranslation comes through a zero timer, so it needs a turn of the event loop. The
    // current view is fetched anew on each poll, as the page may have been replaced in between.
    ASSERT_TRUE(waitUntil([&] {
        auto* page = popover.content()->currentView();
        auto* title = page ? page->findChild<QLabel*>("settingsCardTitle") : nullptr;
        return title && title->text() == "Start";
    }));
    // The picker is looked up again because the earlier pointer may belong to a page that is gone.
    auto* fresh = popover.findChild<QComboBox*>("settingsLanguagePicker");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->currentText(), "Deutsch");
    // A switch made elsewhere moves the picker.
    LanguageManager::shared().setLanguage("English");
    ASSERT_TRUE(waitUntil([&] {
        auto* picker = popover.findChild<QComboBox*>("settingsLanguagePicker");
        return picker && picker->currentText() == "English";
    }));
}
