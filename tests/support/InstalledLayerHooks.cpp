/*
 * Installs the three layer hooks on construction and replaces each with an empty one on
 * destruction. Hooks that were there before are not put back, so two such objects should not
 * overlap.
 */
#include "support/InstalledLayerHooks.h"

#include "app/LayerHooks.h"
#include "store/PermissionAlert.h"
#include "store/ProjectBatchBackup.h"
#include "triggers/DescriptionInputManager.h"

namespace wisp::test {

InstalledLayerHooks::InstalledLayerHooks()
{
    LayerHooks::installBatchBackup();
    LayerHooks::installDescriptionWindow();
    LayerHooks::installPermissionAlert();
}

InstalledLayerHooks::~InstalledLayerHooks()
{
    ProjectBatchBackup::install({});
    DescriptionInputManager::installWindowFactory({});
    PermissionAlert::install(nullptr);
}

} // namespace wisp::test
