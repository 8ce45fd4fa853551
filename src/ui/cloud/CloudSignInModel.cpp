/*
 * Holds the sign-in window's state as plain values. startSignIn clears the last outcome and marks
 * the model busy; browserUnavailable, finishSignIn or abandonSignIn ends that.
 */
#include "ui/cloud/CloudSignInModel.h"

#include "store/LanguageManager.h"

namespace wisp {

QList<CloudProvider> CloudSignInModel::providers()
{
    return {CloudProvider::googleDrive, CloudProvider::dropbox, CloudProvider::oneDrive};
}

// A configured iCloud is not in the list, so Google Drive is highlighted instead.
CloudSignInModel::CloudSignInModel(CloudProvider configured)
    : m_highlighted(providers().contains(configured) ? configured : providers().first())
{
}

bool CloudSignInModel::highlight(CloudProvider provider)
{
    if (!providers().contains(provider))
        return false;
    m_highlighted = provider;
    return true;
}

void CloudSignInModel::startSignIn()
{
    m_signingIn = true;
    m_banner.reset();
    m_address.reset();
}

void CloudSignInModel::browserUnavailable(const QUrl& address)
{
    m_signingIn = false;
    m_banner = Banner{localized(QStringLiteral("cloud_auth_browser_unavailable")), false};
    // Keeps isWaiting() true although m_signingIn is now false, so Connect is enabled while the
    // sign-in can still finish.
    m_address = address;
}

void CloudSignInModel::finishSignIn(bool success, const std::optional<QString>& attemptError)
{
    m_signingIn = false;
    m_address.reset();
    // An empty error text counts as none and gets the general failure message.
    if (success)
        m_banner = Banner{localized(QStringLiteral("cloud_auth_authenticated_successfully")), true};
    else
        m_banner = Banner{attemptError && !attemptError->isEmpty()
                              ? *attemptError
                              : localized(QStringLiteral("cloud_auth_authentication_failed")),
                          false};
}

// Leaves the banner as it is.
void CloudSignInModel::abandonSignIn()
{
    m_signingIn = false;
    m_address.reset();
}

} // namespace wisp
