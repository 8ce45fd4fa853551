#pragma once

#include "store/Entities.h"
#include "ui/common/ViewEnvironment.h"

namespace wisp {

// Open the project editor in the secondary window (replacing any open one).
// The Projects tab opens both at 600 x 600; the dashboard adds at 400 x 300 and
// a project card edits at 400 x 400.
void presentAddProject(const ViewEnvironment& env, int width = 600, int height = 600);
void presentEditProject(const ProjectPtr& project, const ViewEnvironment& env, int width = 600, int height = 600);

} // namespace wisp
