#pragma once

#include "cloud/CloudProviderProtocol.h"

#include <functional>

namespace wisp {

// Builds the provider object for a drive kind. iCloud and Custom are built in;
// the three web drives (Dropbox, Google Drive, OneDrive) are made by the
// builders registered here. A web drive with no registered builder gets a
// stand-in that reports "not signed in" for both operations.
class CloudProviderRegistry {
public:
    using Builder = std::function<CloudProviderPointer(const CloudProviderSetup& setup)>;

    // The process's registry. On first use it calls registerWebCloudProviders()
    // once, so the web providers are in place before any provider is built.
    static CloudProviderRegistry& shared();

    // Replaces the builder of a kind (tests may also override iCloud/Custom).
    void registerBuilder(CloudProvider kind, Builder builder);
    void unregisterBuilder(CloudProvider kind);
    bool hasBuilder(CloudProvider kind) const;

    // The provider for setup.kind; never null.
    CloudProviderPointer make(const CloudProviderSetup& setup) const;

private:
    CloudProviderRegistry() = default;
    QMap<CloudProvider, Builder> m_builders;
};

// THE PLUG-IN POINT OF THE WEB PROVIDERS. Defined in
// src/cloud/OAuthProviderRegistration.cpp, which belongs to the web providers:
// it registers the Dropbox, Google Drive and OneDrive builders, e.g.
//   registry.registerBuilder(CloudProvider::dropbox, [](const CloudProviderSetup& s) {
//       return adoptCloudProvider(new DropboxProvider(s));
//   });
void registerWebCloudProviders(CloudProviderRegistry& registry);

// The built-in stand-in for a web drive that has no provider yet: sign-in
// fails and uploads fail, both saying the drive is not signed in.
CloudProviderPointer makeNotSignedInProvider(CloudProvider kind);

} // namespace wisp
