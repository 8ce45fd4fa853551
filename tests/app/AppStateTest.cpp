// label: shell
#include "app/AppState.h"
#include "store/LanguageManager.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wisp;

// Pins down the tab identifiers, the selection and the tab titles of AppState. Raw values have to
// survive a round trip through tabFromRawValue, selection starts on the dashboard and signals
// changes, and titles follow the language held by the shared LanguageManager.
TEST(AppState, TabsKeepTheirOrderAndRawValues)
{
    const QStringList expected = {"tab_dashboard", "tab_projects", "tab_backup_timeline", "tab_rollback",
                                  "tab_activity",  "tab_schedule", "tab_cloud_sync",      "tab_settings"};
    QStringList raw;
    for (AppState::Tab t : AppState::allTabs())
        raw << AppState::rawValue(t);
    EXPECT_EQ(raw, expected);
    // Two tabs sharing a raw value would fail here, as the lookup can return just one of them.
    for (AppState::Tab t : AppState::allTabs())
        EXPECT_EQ(AppState::tabFromRawValue(AppState::rawValue(t)), t);
}

TEST(AppState, RawValueLookupIsExact)
{
    EXPECT_EQ(AppState::tabFromRawValue("tab_cloud_sync"), AppState::Tab::CloudSync);
    // Other letter case, a trailing space or empty text gives no tab instead of a nearest match.
    for (const char* text : {"TAB_CLOUD_SYNC", "Tab_Cloud_Sync", "cloudSync", "tab_cloud_sync ", ""})
        EXPECT_FALSE(AppState::tabFromRawValue(QString::fromUtf8(text)).has_value()) << text;
}

TEST(AppState, StartsOnTheDashboardAndSignalsRealChangesOnly)
{
    AppState state;
    EXPECT_EQ(state.selectedTab(), AppState::Tab::Dashboard);
    QSignalSpy spy(&state, &AppState::selectedTabChanged);
    state.setSelectedTab(AppState::Tab::Dashboard);
    EXPECT_EQ(spy.count(), 0);
    state.setSelectedTab(AppState::Tab::Activity);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(state.selectedTab(), AppState::Tab::Activity);
}

TEST(AppState, TitlesAreLocalised)
{
    EXPECT_EQ(AppState::title(AppState::Tab::Settings), "Settings");
    // The title is looked up on each call, so the same tab now reads in German.
    LanguageManager::shared().setLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(AppState::title(AppState::Tab::Settings), "Einstellungen");
}
