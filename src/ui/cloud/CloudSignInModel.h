#pragma once

#include "cloud/CloudSyncConfiguration.h"

#include <QList>
#include <QString>

#include <optional>

namespace wisp {

// The sign-in window's state: which drive card is highlighted, whether a
// sign-in is under way, and the outcome banner. Looking at the cards writes
// nothing; Connect makes the highlighted drive the configured one and then
// signs in.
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

    // The settings Connect stores before signing in: `current` with the
    // highlighted drive; none when that drive is already the configured one.
    std::optional<CloudSyncConfiguration> configurationForConnect(const CloudSyncConfiguration& current) const;

    // Connect pressed: the banner of the last attempt goes.
    void startSignIn();
    // `attemptError` is the error this attempt produced, if any (not one left
    // from earlier work); a failure without one says "sign-in failed".
    void finishSignIn(bool success, const std::optional<QString>& attemptError);
    // Cancel or the window closing: no longer under way.
    void abandonSignIn() { m_signingIn = false; }

    struct Banner {
        QString text;
        bool success = false;
    };
    std::optional<Banner> banner() const { return m_banner; }

private:
    CloudProvider m_highlighted;
    bool m_signingIn = false;
    std::optional<Banner> m_banner;
};

} // namespace wisp
