#include "cloud/CloudProviderFactory.h"

#include "util/LogLine.h"
#include "cloud/CustomProvider.h"
#include "cloud/iCloudProvider.h"
#include "store/LanguageManager.h"
#include "util/SafeFormatter.h"

#include <QCoreApplication>
#include <QTimer>

namespace wisp {

CloudProviderPointer adoptCloudProvider(CloudProviderProtocol* provider)
{
    return CloudProviderPointer(provider, [](CloudProviderProtocol* p) {
        // The last reference may go with an event still queued when the
        // application object is torn down: no loop runs a deferred delete
        // then, and posting one at that point would wait on the queue's lock.
        if (!QCoreApplication::instance())
            delete p;
        else
            p->deleteLater();
    });
}

namespace {

// A web drive whose provider is not built in: it cannot sign in or upload.
class NotSignedInProvider : public CloudProviderProtocol {
public:
    explicit NotSignedInProvider(CloudProvider kind) : m_kind(kind) {}

    CloudProvider kind() const override { return m_kind; }

    void authenticate(AuthCompletion done, const SignInOptions&) override
    {
        const QString name = displayName(m_kind);
        // The zero timer delays the completion until the event loop runs, so it is not called from
        // inside authenticate(). With this object as context, the callback is dropped if the
        // provider is destroyed first.
        QTimer::singleShot(0, this, [name, done = std::move(done)] {
            logLine(name + QStringLiteral(" sign-in failed: not signed in"));
            if (done)
                done(AuthResult::failure(format(localized(QStringLiteral("cloud_sync_not_signed_in")), name)));
        });
    }

    void upload(const QString&, const QString&, Progress, UploadCompletion done) override
    {
        const QString name = displayName(m_kind);
        QTimer::singleShot(0, this, [name, done = std::move(done)] {
            logLine(name + QStringLiteral(" upload failed: not signed in"));
            if (done)
                done(false);
        });
    }

private:
    CloudProvider m_kind;
};

} // namespace

CloudProviderPointer makeNotSignedInProvider(CloudProvider kind)
{
    return adoptCloudProvider(new NotSignedInProvider(kind));
}

CloudProviderRegistry& CloudProviderRegistry::shared()
{
    // The registry is held by pointer and not deleted, so it stays usable while other statics are
    // destroyed at exit. Registration receives the new object directly because calling shared()
    // again during this initialization would re-enter it.
    static CloudProviderRegistry* registry = [] {
        auto* r = new CloudProviderRegistry;
        registerWebCloudProviders(*r);
        return r;
    }();
    return *registry;
}

void CloudProviderRegistry::registerBuilder(CloudProvider kind, Builder builder)
{
    m_builders.insert(kind, std::move(builder));
}

void CloudProviderRegistry::unregisterBuilder(CloudProvider kind)
{
    m_builders.remove(kind);
}

bool CloudProviderRegistry::hasBuilder(CloudProvider kind) const
{
    return m_builders.contains(kind);
}

CloudProviderPointer CloudProviderRegistry::make(const CloudProviderSetup& setup) const
{
    // This lookup covers every kind, so a registered builder also overrides iCloud and custom. An
    // empty builder is skipped, since calling it would throw, and one that returns null falls
    // through to the choices below.
    if (const auto it = m_builders.constFind(setup.kind); it != m_builders.constEnd() && it.value()) {
        if (CloudProviderPointer p = it.value()(setup))
            return p;
    }
    switch (setup.kind) {
    case CloudProvider::iCloud:
        return adoptCloudProvider(new iCloudProvider());
    case CloudProvider::custom:
        return adoptCloudProvider(
            new CustomProvider(setup.customProviderName, setup.customProviderURL, setup.credentials.accessToken));
    case CloudProvider::dropbox:
    case CloudProvider::googleDrive:
    case CloudProvider::oneDrive:
        break;
    }
    return makeNotSignedInProvider(setup.kind);
}

} // namespace wisp
