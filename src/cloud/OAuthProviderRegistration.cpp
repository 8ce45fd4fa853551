#include "cloud/CloudProviderFactory.h"

namespace wisp {

// Registers the web drives' providers. Until they exist, the three web drives
// use the built-in stand-in that reports "not signed in".
void registerWebCloudProviders(CloudProviderRegistry& registry)
{
    Q_UNUSED(registry);
}

} // namespace wisp
