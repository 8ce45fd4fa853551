#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace wisp {

// The popover's user-interface state: which tab is shown. One instance, made
// at start-up and handed to every view of the popover.
class AppState : public QObject {
    Q_OBJECT
public:
    // The eight tabs, in the order the tab bar shows them. The raw value is
    // also the text key of the tab's title.
    enum class Tab { Dashboard, Projects, BackupTimeline, Rollback, Activity, Schedule, CloudSync, Settings };
    Q_ENUM(Tab)

    static const QList<Tab>& allTabs();
    static QString rawValue(Tab tab);
    // The tab whose raw value is exactly `raw` (case-sensitive), if any.
    static std::optional<Tab> tabFromRawValue(const QString& raw);
    // The tab's title in the current interface language.
    static QString title(Tab tab);

    explicit AppState(QObject* parent = nullptr);

    Tab selectedTab() const { return m_selectedTab; }
    // Stores the tab; selectedTabChanged follows when it differs from the
    // shown one (choosing the shown tab again leaves it as it is).
    void setSelectedTab(Tab tab);

signals:
    // Every view of the popover rebuilds on it (the refresh after a language
    // switch).
    void objectWillChange();
    void selectedTabChanged(wisp::AppState::Tab tab);

public slots:
    // Asks every observing view to rebuild (used after a language switch).
    void sendObjectWillChange() { emit objectWillChange(); }

private:
    Tab m_selectedTab = Tab::Dashboard;
};

} // namespace wisp
