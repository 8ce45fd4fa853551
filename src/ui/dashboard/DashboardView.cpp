/*
 * Stacks four dashboard sections in one scrolling page and hands each the same environment; it
 * passes no data between them.
 */
#include "ui/dashboard/DashboardView.h"

#include "ui/cloud/CloudSyncStatusView.h"
#include "ui/common/ScrollPage.h"
#include "ui/dashboard/ActiveProjectsView.h"
#include "ui/dashboard/RecentActivitiesView.h"
#include "ui/dashboard/TodaysSessionView.h"

#include <QVBoxLayout>

namespace wisp {

DashboardView::DashboardView(const ViewEnvironment& env, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardView"));
    m_page = new ScrollPage(this);
    // The sections are children of the page's body, the widget that scrolls, while the page itself
    // fills this view without margins.
    m_session = new TodaysSessionView(env, m_page->body());
    m_recent = new RecentActivitiesView(env, m_page->body());
    m_projects = new ActiveProjectsView(env, m_page->body());
    QVBoxLayout* column = m_page->column();
    column->addWidget(m_session);
    column->addWidget(m_recent);
    column->addWidget(m_projects);
    column->addWidget(new CloudSyncStatusView(env, m_page->body()));
    // Takes up spare height, so short sections stay at the top.
    column->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
}

} // namespace wisp
