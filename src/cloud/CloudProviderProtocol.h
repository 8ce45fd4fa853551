#pragma once

#include "cloud/CloudSyncConfiguration.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace wisp {

// The outcome of a sign-in (for iCloud: whether the folder can be used).
struct AuthResult {
    bool success = false;
    QString accessToken;  // empty when there is none
    QString refreshToken; // empty when there is none
    std::optional<QDateTime> tokenExpiry;
    std::optional<QString> errorMessage; // text for the user when success is false
    // The sign-in was called off (Cancel, its window closed, a newer sign-in,
    // the quit) rather than failed: nothing went wrong that needs reporting.
    bool cancelled = false;

    static AuthResult failure(const QString& message)
    {
        AuthResult r;
        r.errorMessage = message;
        return r;
    }
    CloudProviderCredentials credentials() const { return {accessToken, refreshToken, tokenExpiry}; }
};

// Hands a provider's new tokens back to the settings. A web provider calls it
// after every successful sign-in and every successful refresh, with its own
// kind; CloudSyncManager parks the tokens under that kind (and makes them the
// current tokens only while that kind is still the selected provider), then
// saves the settings.
using CloudCredentialsSink = std::function<void(CloudProvider kind, const CloudProviderCredentials& credentials)>;

// What a provider is built with. CloudSyncManager fills it from the
// configuration each time it sets up the provider (after every save).
struct CloudProviderSetup {
    CloudProvider kind = CloudProvider::iCloud;
    // The selected provider's tokens at build time (the configuration's
    // top-level triple). A web provider keeps its own copy, replaces it on
    // every sign-in and refresh, and reports each change through
    // storeCredentials.
    CloudProviderCredentials credentials;
    // Custom provider only.
    QString customProviderName;
    QString customProviderURL;
    // Never empty when CloudSyncManager builds the provider; tests may leave
    // it empty (then tokens are simply not stored).
    CloudCredentialsSink storeCredentials;
};

// How a sign-in may go on when no browser can show the drive's sign-in page.
struct SignInOptions {
    // Given: the page's address is handed here and the sign-in keeps waiting
    // for the page to be opened by hand, until it is cancelled or runs out of
    // time. Absent: such a sign-in fails at once.
    std::function<void(const QUrl& address)> openByHand;
};

// One cloud drive. Every operation is asynchronous: it is started on the GUI
// thread and its completion is called exactly once, later, on the GUI thread
// (never from inside the call that started it). Providers never throw: a
// failed sign-in is an AuthResult with success false, a failed upload false,
// and each failure writes one diagnostic line to standard output naming the
// provider (for example "Dropbox upload failed: " followed by the error).
//
// Lifetime: providers are owned through std::shared_ptr whose deleter is
// deleteLater() (see makeCloudProvider), and CloudSyncManager keeps the
// provider of an operation in flight alive until its completion has run, even
// when the settings change and a new provider is built meanwhile. So a
// provider may use itself as the context of its network replies and timers.
class CloudProviderProtocol : public QObject {
    Q_OBJECT
public:
    using AuthCompletion = std::function<void(const AuthResult& result)>;
    // Fraction done, 0.0 to 1.0; called on the GUI thread.
    using Progress = std::function<void(float fraction)>;
    using UploadCompletion = std::function<void(bool uploaded)>;

    explicit CloudProviderProtocol(QObject* parent = nullptr) : QObject(parent) {}
    ~CloudProviderProtocol() override = default;

    virtual CloudProvider kind() const = 0;

    // Signs in (or checks the drive can be used).
    virtual void authenticate(AuthCompletion done, const SignInOptions& options) = 0;
    void authenticate(AuthCompletion done) { authenticate(std::move(done), SignInOptions{}); }
    // Calls off this provider's sign-in under way, if any: its completion
    // then reports a cancelled sign-in. Nothing to call off by default.
    virtual void cancelAuthentication() {}

    // Copies one local file to the drive. `remotePath` is slash-separated,
    // relative to the drive's root, without a leading slash (see
    // CloudSyncManager::cloudPath). `done(true)` when the file arrived.
    virtual void upload(const QString& localPath, const QString& remotePath, Progress progress,
                        UploadCompletion done) = 0;
};

using CloudProviderPointer = std::shared_ptr<CloudProviderProtocol>;

// Wraps a freshly made provider in the shared pointer the manager keeps
// (deleted with deleteLater(), so a provider may finish a callback that drops
// the last reference).
CloudProviderPointer adoptCloudProvider(CloudProviderProtocol* provider);

} // namespace wisp
