/*
 * Creates a project editor in add or edit mode and hands it to the shared modal window controller
 * with a translated title and the caller's size. Adding passes no project, while editing needs
 * one.
 */
#include "ui/projects/ProjectEditorWindows.h"

#include "app/ModalWindowController.h"
#include "store/LanguageManager.h"
#include "ui/projects/ProjectConfigurationView.h"

namespace wisp {

void presentAddProject(const ViewEnvironment& env, int width, int height)
{
    auto* editor = new ProjectConfigurationView(ProjectConfigurationView::Mode::add, nullptr, env);
    ModalWindowController::shared().present(
        editor, {.title = localized(QStringLiteral("modal_add_new_project")), .width = width, .height = height});
}

void presentEditProject(const ProjectPtr& project, const ViewEnvironment& env, int width, int height)
{
    // A null project creates no editor and presents nothing.
    if (!project)
        return;
    auto* editor = new ProjectConfigurationView(ProjectConfigurationView::Mode::edit, project, env);
    ModalWindowController::shared().present(
        editor, {.title = localized(QStringLiteral("modal_edit_project")), .width = width, .height = height});
}

} // namespace wisp
