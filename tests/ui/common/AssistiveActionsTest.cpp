// label: names_and_languages
// The buttons we draw ourselves, worked as a screen reader works them: through
// the actions their accessible interface offers, never a click. Each must do
// what the click does. (The timeline's selection marks and outcome switch, the
// schedule's radio rows and the header's menu button have theirs beside their
// views' other tests.)
#include "app/AppState.h"
#include "app/TabNavigationView.h"
#include "cloud/CloudSyncManager.h"
#include "store/UserDefaults.h"
#include "ui/cloud/CloudAuthenticationView.h"
#include "ui/cloud/CloudDriveCard.h"
#include "ui/cloud/CloudSignInModel.h"
#include "ui/cloud/CloudStatusModel.h"
#include "ui/dashboard/RecentActivityRowView.h"

#include "support/CloudSyncPrinters.h"
#include "support/CloudViewFixture.h"
#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wisp;
using test::waitUntil;

namespace {

QAccessibleActionInterface* actionsOf(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->actionInterface() : nullptr;
}

// Does `action` on `widget` as assistive technology does; false when the
// widget does not offer it.
bool perform(QWidget* widget, const QString& action)
{
    QAccessibleActionInterface* actions = actionsOf(widget);
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    return true;
}

std::optional<CloudProvider> storedProvider()
{
    const auto data = UserDefaults::standard().data("CloudSyncConfiguration");
    const auto stored = data ? CloudSyncConfiguration::fromJson(*data) : std::nullopt;
    return stored ? std::optional(stored->provider) : std::nullopt;
}

} // namespace

TEST(AssistiveActions, ADriveCardAScreenReaderTurnsOnIsTheOneConnectSignsInTo)
{
    for (CloudProvider chosen : CloudSignInModel::providers()) {
        SCOPED_TRACE(rawValue(chosen).toStdString());
        test::CloudViewFixture cloud;
        // Configured elsewhere, so only the card can make it the chosen drive.
        cloud.enable(CloudProvider::iCloud);
        cloud.script->authResult = AuthResult{true, "access", "refresh", std::nullopt, std::nullopt};
        CloudAuthenticationView view(cloud.manager());
        view.show();
        auto* card = view.findChild<CloudDriveCard*>("driveCard_" + rawValue(chosen));
        ASSERT_TRUE(card);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(card);
        EXPECT_EQ(accessible->role(), QAccessible::RadioButton);
        EXPECT_EQ(accessible->text(QAccessible::Name), CloudStatusModel::driveName(chosen));

        // Turned on twice: the second toggle of a chosen card leaves it chosen.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(perform(card, QAccessibleActionInterface::toggleAction()));
            EXPECT_TRUE(accessible->state().checked);
        }
        for (CloudDriveCard* other : view.findChildren<CloudDriveCard*>())
            EXPECT_EQ(other->isChecked(), other == card) << rawValue(other->provider()).toStdString();

        ASSERT_TRUE(perform(view.findChild<QPushButton*>("connectButton"), QAccessibleActionInterface::pressAction()));
        ASSERT_TRUE(waitUntil([&] { return cloud.manager().configuration().accessToken == "access"; }));
        EXPECT_EQ(cloud.manager().configuration().provider, chosen);
        EXPECT_EQ(storedProvider(), chosen);
    }
}

TEST(AssistiveActions, ATabIsSelectedByItsPress)
{
    AppState state;
    TabNavigationView bar(&state);
    bar.show();
    for (TabButton* button : {bar.buttons().last(), bar.buttons()[2], bar.buttons().first()}) {
        SCOPED_TRACE(button->text().toStdString());
        ASSERT_TRUE(perform(button, QAccessibleActionInterface::pressAction()));
        ASSERT_TRUE(waitUntil([&] { return state.selectedTab() == button->tab(); }));
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(button)->state().selected);
    }
}

TEST(AssistiveActions, ARecentActivityShowsItsPlaceWhenPressedAndItsMenuWhenAsked)
{
    test::FakeViewServices services;
    RecentActivity activity;
    activity.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    activity.projectName = QStringLiteral("Shop");
    activity.fileName = QStringLiteral("Shop_2025-03-07_0900.zip");
    activity.targetPath = QStringLiteral("/home/me/Backups/") + activity.fileName;
    activity.timestamp = QDateTime::currentDateTimeUtc();
    activity.success = true;
    RecentActivityRowView row(activity, activity.timestamp, services.revealer);
    row.show();
    QSignalSpy activated(&row, &RecentActivityRowView::activated);

    ASSERT_TRUE(perform(&row, QAccessibleActionInterface::pressAction()));
    ASSERT_TRUE(waitUntil([&] { return activated.size() == 1; }));

    // What a right click opens, a screen reader opens too.
    ASSERT_TRUE(perform(&row, QAccessibleActionInterface::showMenuAction()));
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->objectName() == "recentActivityMenu";
    }));
    EXPECT_EQ(menu->actions().size(), 3);
    menu->close();
    EXPECT_EQ(activated.size(), 1);
}
