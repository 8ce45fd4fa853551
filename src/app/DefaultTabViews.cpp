// The views of the popover's tabs and of the About window. Each view's header
// is picked up here as soon as it is part of the build; a tab whose view is
// not shows an empty page with its name.
//
// Contract: a tab view is a QWidget with the constructor
//     explicit XxxView(const ViewEnvironment& env, QWidget* parent = nullptr);
// the About view has a constructor callable with no arguments.
#include "app/TabViewRegistry.h"

#include <type_traits>

#if __has_include("ui/dashboard/DashboardView.h")
#include "ui/dashboard/DashboardView.h"
#define WISP_HAVE_DASHBOARD_VIEW 1
#endif
#if __has_include("ui/projects/ProjectsView.h")
#include "ui/projects/ProjectsView.h"
#define WISP_HAVE_PROJECTS_VIEW 1
#endif
#if __has_include("ui/timeline/BackupTimelineView.h")
#include "ui/timeline/BackupTimelineView.h"
#define WISP_HAVE_TIMELINE_VIEW 1
#endif
#if __has_include("ui/timeline/RollbackView.h")
#include "ui/timeline/RollbackView.h"
#define WISP_HAVE_ROLLBACK_VIEW 1
#endif
#if __has_include("ui/dashboard/ActivityView.h")
#include "ui/dashboard/ActivityView.h"
#define WISP_HAVE_ACTIVITY_VIEW 1
#endif
#if __has_include("ui/settings/BackupScheduleView.h")
#include "ui/settings/BackupScheduleView.h"
#define WISP_HAVE_SCHEDULE_VIEW 1
#endif
#if __has_include("ui/cloud/CloudSyncView.h")
#include "ui/cloud/CloudSyncView.h"
#define WISP_HAVE_CLOUD_VIEW 1
#endif
#if __has_include("ui/settings/SettingsView.h")
#include "ui/settings/SettingsView.h"
#define WISP_HAVE_SETTINGS_VIEW 1
#endif
#if __has_include("ui/settings/AboutView.h")
#include "ui/settings/AboutView.h"
#define WISP_HAVE_ABOUT_VIEW 1
#endif

namespace wisp {

namespace {

template <typename View>
void registerTab(TabViewRegistry& registry, AppState::Tab tab)
{
    static_assert(std::is_constructible_v<View, const ViewEnvironment&, QWidget*>,
                  "a tab view needs the constructor (const ViewEnvironment&, QWidget* parent)");
    registry.setFactory(tab, [](const ViewEnvironment& env, QWidget* parent) -> QWidget* {
        return new View(env, parent);
    });
}

} // namespace

void registerDefaultTabViews([[maybe_unused]] TabViewRegistry& registry)
{
#ifdef WISP_HAVE_DASHBOARD_VIEW
    registerTab<DashboardView>(registry, AppState::Tab::Dashboard);
#endif
#ifdef WISP_HAVE_PROJECTS_VIEW
    registerTab<ProjectsView>(registry, AppState::Tab::Projects);
#endif
#ifdef WISP_HAVE_TIMELINE_VIEW
    registerTab<BackupTimelineView>(registry, AppState::Tab::BackupTimeline);
#endif
#ifdef WISP_HAVE_ROLLBACK_VIEW
    registerTab<RollbackView>(registry, AppState::Tab::Rollback);
#endif
#ifdef WISP_HAVE_ACTIVITY_VIEW
    registerTab<ActivityView>(registry, AppState::Tab::Activity);
#endif
#ifdef WISP_HAVE_SCHEDULE_VIEW
    registerTab<BackupScheduleView>(registry, AppState::Tab::Schedule);
#endif
#ifdef WISP_HAVE_CLOUD_VIEW
    registerTab<CloudSyncView>(registry, AppState::Tab::CloudSync);
#endif
#ifdef WISP_HAVE_SETTINGS_VIEW
    registerTab<SettingsView>(registry, AppState::Tab::Settings);
#endif
#ifdef WISP_HAVE_ABOUT_VIEW
    registry.setAboutViewFactory([]() -> QWidget* { return new AboutView(); });
#endif
}

} // namespace wisp
