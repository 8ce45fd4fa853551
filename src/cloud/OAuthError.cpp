/*
 * Builds the errors of the sign-in and token refresh and turns them into a domain, a code and a
 * user's text. An error takes one of two shapes, told apart by whether m_case is set: a case,
 * whose domain and code are derived on reading, or a plain error that stores both. A networkError
 * also holds its cause, and its text is built from the cause's text.
 */
#include "cloud/OAuthError.h"

#include "store/LanguageManager.h"

namespace wisp {

OAuthError OAuthError::make(Case c)
{
    OAuthError e;
    e.m_case = c;
    return e;
}

OAuthError OAuthError::networkError(const OAuthError& cause)
{
    OAuthError e;
    e.m_case = Case::networkError;
    // The cause is copied to the heap because a class cannot hold itself by value; copies of this
    // error share that one const cause.
    e.m_underlying = std::make_shared<const OAuthError>(cause);
    return e;
}

OAuthError OAuthError::plain(const QString& domain, int code, const QString& description)
{
    OAuthError e;
    e.m_domain = domain;
    e.m_code = code;
    e.m_description = description;
    return e;
}

// The browser sign-in's errors carry no text of their own: their texts are
// looked up when the description is read.
OAuthError OAuthError::canceledLogin()
{
    return plain(QString::fromLatin1(domainWebSession), webSessionCanceledLogin, QString());
}

OAuthError OAuthError::browserUnavailable()
{
    return plain(QString::fromLatin1(domainWebSession), webSessionBrowserUnavailable, QString());
}

OAuthError OAuthError::timedOut()
{
    return plain(QString::fromLatin1(domainWebSession), webSessionTimedOut, QString());
}

bool OAuthError::isCanceledLogin() const
{
    // A case error does not count here, not even authorizationCancelled, although its text is the
    // same.
    return !m_case && m_domain == QLatin1String(domainWebSession) && m_code == webSessionCanceledLogin;
}

QString OAuthError::domain() const
{
    return m_case ? QString::fromLatin1(domainOAuthError) : m_domain;
}

int OAuthError::code() const
{
    // The enum counts up from 1, so tokenRefreshFailed gives 5. Codes overlap between domains: 1
    // is networkError and also a cancelled browser sign-in, so compare the domain too.
    return m_case ? static_cast<int>(*m_case) : m_code;
}

QString OAuthError::localizedDescription() const
{
    if (!m_case) {
        if (m_domain == QLatin1String(domainWebSession)) {
            switch (m_code) {
            case webSessionCanceledLogin:
                return localized(QStringLiteral("cloud_auth_authorization_cancelled"));
            case webSessionBrowserUnavailable:
                return localized(QStringLiteral("cloud_auth_browser_unavailable"));
            case webSessionTimedOut:
                return localized(QStringLiteral("cloud_auth_timed_out"));
            }
        }
        return m_description;
    }
    switch (*m_case) {
    case Case::networkError:
        // This recurses through nested causes, giving the label, a colon and the cause's own text.
        return localized(QStringLiteral("cloud_auth_network_error")) + QStringLiteral(": ") +
               (m_underlying ? m_underlying->localizedDescription() : QString());
    case Case::invalidConfiguration:
    case Case::invalidCredentials:
        return localized(QStringLiteral("cloud_auth_invalid_credentials"));
    case Case::authorizationCancelled:
        return localized(QStringLiteral("cloud_auth_authorization_cancelled"));
    case Case::invalidResponse:
        return localized(QStringLiteral("cloud_auth_authentication_failed"));
    case Case::tokenRefreshFailed:
        return localized(QStringLiteral("cloud_auth_token_refresh_failed"));
    case Case::insufficientPermissions:
        return localized(QStringLiteral("cloud_auth_insufficient_permissions"));
    }
    return QString();
}

} // namespace wisp
