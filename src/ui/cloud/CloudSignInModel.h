#pragma once

#include "cloud/CloudSyncConfiguration.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace wisp {

// The sign-in window's state: which drive card is highlighted, whether a
// sign-in is under way, the outcome banner, and the sign-in page's address
// when no browser could show it. Looking at the cards writes nothing; Connect
// signs in to the highlighted drive, which becomes the configured one only
// when the sign-in succeeds.
class CloudSignInModel {
public:
    static constexpr int closeDelayMs = 1000; // after a successful sign-in

    // The drives that sign in through the browser, in the window's order.
    static QList<CloudProvider> providers();

    // Highlights the configured drive when it is one of the cards, else the first.
    explicit CloudSignInModel(CloudProvider configured);

    CloudProvider highlighted() const { return m_highlighted; }
    // False (nothing changes) for a drive that has no card.
    bool highlight(CloudProvider provider);

    bool isSigningIn() const { return m_signingIn; }
    bool connectEnabled() const { return !m_signingIn; }
    // A sign-in is under way, or waits for its page to be opened by hand.
    bool isWaiting() const { return m_signingIn || m_address.has_value(); }

    // Connect pressed: the banner and the address of the last attempt go.
    void startSignIn();
    // No browser could show the sign-in page: as far as the window goes the
    // attempt failed (a red banner, Connect again), but the sign-in waits on
    // for `address` to be opened by hand.
    void browserUnavailable(const QUrl& address);
    // `attemptError` is the error this attempt produced, if any (not one left
    // from earlier work); a failure without one says "sign-in failed".
    void finishSignIn(bool success, const std::optional<QString>& attemptError);
    // Cancel or the window closing: nothing is under way any more.
    void abandonSignIn();

    struct Banner {
        QString text;
        bool success = false;
    };
    std::optional<Banner> banner() const { return m_banner; }
    // The sign-in page to open by hand while the sign-in waits for it.
    std::optional<QUrl> addressToOpen() const { return m_address; }

private:
    CloudProvider m_highlighted;
    bool m_signingIn = false;
    std::optional<Banner> m_banner;
    std::optional<QUrl> m_address;
};

} // namespace wisp
