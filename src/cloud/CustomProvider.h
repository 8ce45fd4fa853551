#pragma once

#include "cloud/CloudProviderProtocol.h"

namespace wisp {

// A user-named endpoint that is not supported yet: sign-in fails with
// "Custom provider authentication not implemented" and uploads fail without a
// word and without progress.
class CustomProvider : public CloudProviderProtocol {
    Q_OBJECT
public:
    CustomProvider(const QString& name, const QString& baseURL, const QString& accessToken,
                   QObject* parent = nullptr);

    CloudProvider kind() const override { return CloudProvider::custom; }
    using CloudProviderProtocol::authenticate;
    void authenticate(AuthCompletion done, const SignInOptions& options) override;
    void upload(const QString& localPath, const QString& remotePath, Progress progress,
                UploadCompletion done) override;

    QString name() const { return m_name; }
    QString baseURL() const { return m_baseURL; }
    QString accessToken() const { return m_accessToken; }

private:
    QString m_name;
    QString m_baseURL;
    QString m_accessToken;
};

} // namespace wisp
