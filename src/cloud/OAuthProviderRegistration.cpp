#include "cloud/CloudProviderFactory.h"
#include "cloud/DropboxProvider.h"
#include "cloud/GoogleDriveProvider.h"
#include "cloud/OneDriveProvider.h"

namespace wisp {

// The web drives' providers. Each is built with the configuration's current
// tokens and hands every new token triple back through the setup's sink.
void registerWebCloudProviders(CloudProviderRegistry& registry)
{
    registry.registerBuilder(CloudProvider::dropbox, [](const CloudProviderSetup& setup) {
        return adoptCloudProvider(new DropboxProvider(setup));
    });
    registry.registerBuilder(CloudProvider::googleDrive, [](const CloudProviderSetup& setup) {
        return adoptCloudProvider(new GoogleDriveProvider(setup));
    });
    registry.registerBuilder(CloudProvider::oneDrive, [](const CloudProviderSetup& setup) {
        return adoptCloudProvider(new OneDriveProvider(setup));
    });
}

} // namespace wisp
