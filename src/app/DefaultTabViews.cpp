// The views of the popover's tabs and of the About window.
//
// Contract: a tab view is a QWidget with the constructor
//     explicit XxxView(const ViewEnvironment& env, QWidget* parent = nullptr);
// the About view has a constructor callable with no arguments.
#include "app/TabViewRegistry.h"

#include "ui/cloud/CloudSyncView.h"
#include "ui/dashboard/ActivityView.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/projects/ProjectsView.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/BackupScheduleView.h"
#include "ui/settings/SettingsView.h"
#include "ui/timeline/BackupTimelineView.h"
#include "ui/timeline/RollbackView.h"

#include <type_traits>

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

void registerDefaultTabViews(TabViewRegistry& registry)
{
    registerTab<DashboardView>(registry, AppState::Tab::Dashboard);
    registerTab<ProjectsView>(registry, AppState::Tab::Projects);
    registerTab<BackupTimelineView>(registry, AppState::Tab::BackupTimeline);
    registerTab<RollbackView>(registry, AppState::Tab::Rollback);
    registerTab<ActivityView>(registry, AppState::Tab::Activity);
    registerTab<BackupScheduleView>(registry, AppState::Tab::Schedule);
    registerTab<CloudSyncView>(registry, AppState::Tab::CloudSync);
    registerTab<SettingsView>(registry, AppState::Tab::Settings);
    registry.setAboutViewFactory([]() -> QWidget* { return new AboutView(); });
}

} // namespace wisp
