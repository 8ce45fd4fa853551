/*
 * Keeps the popover's selected tab and translates between tabs, their raw strings and their
 * titles. One constant table drives the listing and both lookups, so they can't disagree.
 */
#include "app/AppState.h"

#include "store/LanguageManager.h"

namespace wisp {

namespace {

struct TabRow {
    AppState::Tab tab;
    const char* raw;
};

// Row order is the order allTabs() returns. A tab without a row is missing from that list, and
// rawValue() gives a null string for it.
constexpr TabRow kTabs[] = {
    {AppState::Tab::Dashboard, "tab_dashboard"},
    {AppState::Tab::Projects, "tab_projects"},
    {AppState::Tab::BackupTimeline, "tab_backup_timeline"},
    {AppState::Tab::Rollback, "tab_rollback"},
    {AppState::Tab::Activity, "tab_activity"},
    {AppState::Tab::Schedule, "tab_schedule"},
    {AppState::Tab::CloudSync, "tab_cloud_sync"},
    {AppState::Tab::Settings, "tab_settings"},
};

} // namespace

const QList<AppState::Tab>& AppState::allTabs()
{
    static const QList<Tab> tabs = [] {
        QList<Tab> list;
        for (const TabRow& row : kTabs)
            list << row.tab;
        return list;
    }();
    return tabs;
}

QString AppState::rawValue(Tab tab)
{
    for (const TabRow& row : kTabs) {
        if (row.tab == tab)
            return QString::fromLatin1(row.raw);
    }
    return QString();
}

std::optional<AppState::Tab> AppState::tabFromRawValue(const QString& raw)
{
    for (const TabRow& row : kTabs) {
        if (raw == QLatin1String(row.raw))
            return row.tab;
    }
    return std::nullopt;
}

QString AppState::title(Tab tab)
{
    return localized(rawValue(tab));
}

AppState::AppState(QObject* parent)
    : QObject(parent)
{
}

void AppState::setSelectedTab(Tab tab)
{
    if (m_selectedTab == tab)
        return;
    // Stored before the signal, so a directly connected slot that reads selectedTab() gets the new
    // tab, and one that sets the same tab again stops at the check above.
    m_selectedTab = tab;
    emit selectedTabChanged(tab);
}

} // namespace wisp
