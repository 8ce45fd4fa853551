#pragma once

#include "app/ModalWindowController.h"
#include "cloud/CloudProviderProtocol.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace wisp {

class CloudSyncManager;

// A sign-in started from a window, owned by that window: closing the window
// that shows `owner`, or `owner` going, calls the sign-in off at once (its
// listener closes). Starting again calls off the one under way first. Nothing
// of an attempt that was called off or replaced reaches the owner.
class CloudSignInAttempt : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        // Given: a browser that cannot be opened hands over the sign-in
        // page's address and the sign-in goes on waiting for it.
        std::function<void(const QUrl& address)> openByHand;
        std::function<void(const AuthResult& result)> done;
    };

    CloudSignInAttempt(CloudSyncManager& manager, QWidget* owner);
    ~CloudSignInAttempt() override;

    // Signs in to `drive` (none: the selected drive).
    void start(std::optional<CloudProvider> drive, Callbacks callbacks);
    void cancel();
    bool isUnderWay() const { return m_current != 0; }

private:
    void ownerWindowClosed();

    CloudSyncManager& m_manager;
    QWidget* m_owner;
    quint64 m_serial = 0;    // this owner's attempts, numbered
    quint64 m_current = 0;   // the attempt under way, 0 when none
    quint64 m_signInId = 0;  // its id at the manager
    ModalWindowHandle m_window; // the window that showed the owner when it started
};

} // namespace wisp
