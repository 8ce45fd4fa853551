/*
 * Answers sign-in and upload requests with failure, without contacting the stored address.
 */
#include "cloud/CustomProvider.h"

#include <QTimer>

namespace wisp {

CustomProvider::CustomProvider(const QString& name, const QString& baseURL, const QString& accessToken,
                               QObject* parent)
    : CloudProviderProtocol(parent), m_name(name), m_baseURL(baseURL), m_accessToken(accessToken)
{
}

void CustomProvider::authenticate(AuthCompletion done, const SignInOptions&)
{
    // The zero timer delivers the failure from the event loop, after authenticate has returned.
    // With this as context, destroying the provider first drops the callback.
    QTimer::singleShot(0, this, [done = std::move(done)] {
        if (done)
            done(AuthResult::failure(QStringLiteral("Custom provider authentication not implemented")));
    });
}

void CustomProvider::upload(const QString&, const QString&, Progress, UploadCompletion done)
{
    QTimer::singleShot(0, this, [done = std::move(done)] {
        if (done)
            done(false);
    });
}

} // namespace wisp
