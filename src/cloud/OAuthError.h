#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace wisp {

// A failure of the OAuth sign-in or of a token refresh.
//
// Most failures are one of the `Case`s (domain "OAuthError"); their texts are
// looked up in the interface language when the description is read. The rest
// are plain errors with a domain, a code and a description: a transport
// failure (domain "QNetworkReply"), a token reply that does not decode
// (domain "OAuthTokenResponse"), the provider's own error text (domain
// "OAuth", codes -1 and -2), and the end of the browser sign-in
// (domain "WebAuthenticationSession"): cancelled (code 1), no browser to show
// the page (code 2), out of time (code 3).
class OAuthError {
public:
    enum class Case {
        networkError = 1,
        invalidConfiguration,
        authorizationCancelled,
        invalidResponse,
        tokenRefreshFailed,
        invalidCredentials,
        insufficientPermissions,
    };

    static constexpr const char* domainOAuthError = "OAuthError";
    static constexpr const char* domainOAuth = "OAuth";
    static constexpr const char* domainNetwork = "QNetworkReply";
    static constexpr const char* domainDecoding = "OAuthTokenResponse";
    static constexpr const char* domainWebSession = "WebAuthenticationSession";
    // Codes of the web sign-in's own errors.
    static constexpr int webSessionCanceledLogin = 1;    // the user, a newer sign-in or the quit ended it
    static constexpr int webSessionBrowserUnavailable = 2; // no browser could be asked to show the page
    static constexpr int webSessionTimedOut = 3;          // nobody finished it in time

    // One of the cases without payload.
    static OAuthError make(Case c);
    // `networkError` wrapping its cause.
    static OAuthError networkError(const OAuthError& cause);
    // A plain error of another domain.
    static OAuthError plain(const QString& domain, int code, const QString& description);
    // The cancelled-login error of the browser sign-in.
    static OAuthError canceledLogin();
    static OAuthError browserUnavailable();
    static OAuthError timedOut();

    // The case, for errors of domain "OAuthError".
    std::optional<Case> oauthCase() const { return m_case; }
    bool is(Case c) const { return m_case == c; }
    bool isCanceledLogin() const;

    QString domain() const;
    int code() const;
    // The text for the user (the language in force at the time of the call).
    QString localizedDescription() const;
    // The wrapped cause of a `networkError`; null otherwise.
    const OAuthError* underlying() const { return m_underlying.get(); }

private:
    OAuthError() = default;

    std::optional<Case> m_case;
    QString m_domain;
    int m_code = 0;
    QString m_description;
    std::shared_ptr<const OAuthError> m_underlying;
};

} // namespace wisp
