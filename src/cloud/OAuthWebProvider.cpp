#include "cloud/OAuthWebProvider.h"

#include "cloud/CloudLog.h"
#include "cloud/OAuthManager.h"
#include "util/Clock.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

namespace wisp {

OAuthWebProvider::OAuthWebProvider(const CloudProviderSetup& setup, QObject* parent)
    : CloudProviderProtocol(parent), m_kind(setup.kind), m_accessToken(setup.credentials.accessToken),
      m_refreshToken(setup.credentials.refreshToken), m_tokenExpiry(setup.credentials.tokenExpiry),
      m_oauthManager(&OAuthManager::shared()), m_store(setup.storeCredentials),
      m_network(new QNetworkAccessManager(this))
{
}

void OAuthWebProvider::later(std::function<void()> work)
{
    QTimer::singleShot(0, this, std::move(work));
}

void OAuthWebProvider::adopt(const AuthResult& result)
{
    m_accessToken = result.accessToken;
    m_refreshToken = result.refreshToken;
    m_tokenExpiry = result.tokenExpiry;
    if (m_store)
        m_store(m_kind, CloudProviderCredentials{m_accessToken, m_refreshToken, m_tokenExpiry});
}

void OAuthWebProvider::authenticate(AuthCompletion done)
{
    QPointer<OAuthWebProvider> self(this);
    m_oauthManager->authenticate(m_kind, [this, self, done = std::move(done)](const OAuthOutcome& outcome) {
        if (!self)
            return;
        if (outcome.error) {
            const QString text = outcome.error->localizedDescription();
            cloudLog(providerName() + QStringLiteral(" sign-in failed: ") + text);
            done(AuthResult::failure(text));
            return;
        }
        if (outcome.result->success)
            adopt(*outcome.result);
        done(*outcome.result);
    });
}

void OAuthWebProvider::ensureValidToken(BoolCompletion done)
{
    if (!m_tokenExpiry || Clock::now() < *m_tokenExpiry) {
        later([done = std::move(done)]() { done(true); });
        return;
    }
    refreshAccessToken(std::move(done));
}

void OAuthWebProvider::refreshAccessToken(BoolCompletion done)
{
    QPointer<OAuthWebProvider> self(this);
    m_oauthManager->refreshToken(m_kind, m_refreshToken, [this, self, done = std::move(done)](const OAuthOutcome& outcome) {
        if (!self)
            return;
        if (outcome.error) {
            cloudLog(QStringLiteral("Failed to refresh %1 token: %2").arg(providerName(), outcome.error->localizedDescription()));
            done(false);
            return;
        }
        if (!outcome.result->success) {
            done(false);
            return;
        }
        adopt(*outcome.result);
        done(true);
    });
}

} // namespace wisp
