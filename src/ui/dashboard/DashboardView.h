#pragma once

#include "ui/common/ViewEnvironment.h"

#include <QWidget>

namespace wisp {

class ActiveProjectsView;
class RecentActivitiesView;
class ScrollPage;
class TodaysSessionView;

// The first tab: today's session, the recent activities, the projects and,
// where this build has it, the cloud sync status, in one scrolling column.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    explicit DashboardView(const ViewEnvironment& env, QWidget* parent = nullptr);

    TodaysSessionView* session() const { return m_session; }
    RecentActivitiesView* recentActivities() const { return m_recent; }
    ActiveProjectsView* projects() const { return m_projects; }
    ScrollPage* page() const { return m_page; }

private:
    ScrollPage* m_page;
    TodaysSessionView* m_session;
    RecentActivitiesView* m_recent;
    ActiveProjectsView* m_projects;
};

} // namespace wisp
