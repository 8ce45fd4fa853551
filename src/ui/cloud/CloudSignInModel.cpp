#include "ui/cloud/CloudSignInModel.h"

#include "store/LanguageManager.h"

namespace wisp {

QList<CloudProvider> CloudSignInModel::providers()
{
    return {CloudProvider::googleDrive, CloudProvider::dropbox, CloudProvider::oneDrive};
}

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

std::optional<CloudSyncConfiguration> CloudSignInModel::configurationForConnect(
    const CloudSyncConfiguration& current) const
{
    if (current.provider == m_highlighted)
        return std::nullopt;
    CloudSyncConfiguration next = current;
    next.provider = m_highlighted;
    return next;
}

void CloudSignInModel::startSignIn()
{
    m_signingIn = true;
    m_banner.reset();
}

void CloudSignInModel::finishSignIn(bool success, const std::optional<QString>& attemptError)
{
    m_signingIn = false;
    if (success)
        m_banner = Banner{localized(QStringLiteral("cloud_auth_authenticated_successfully")), true};
    else
        m_banner = Banner{attemptError && !attemptError->isEmpty()
                              ? *attemptError
                              : localized(QStringLiteral("cloud_auth_authentication_failed")),
                          false};
}

} // namespace wisp
