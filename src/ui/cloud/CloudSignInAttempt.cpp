#include "ui/cloud/CloudSignInAttempt.h"

#include "cloud/CloudSyncManager.h"

#include <QPointer>
#include <QWidget>

namespace wisp {

CloudSignInAttempt::CloudSignInAttempt(CloudSyncManager& manager, QWidget* owner)
    : QObject(owner), m_manager(manager), m_owner(owner)
{
    connect(&ModalWindowController::shared(), &ModalWindowController::windowClosed, this,
            &CloudSignInAttempt::ownerWindowClosed);
}

CloudSignInAttempt::~CloudSignInAttempt()
{
    cancel();
}

void CloudSignInAttempt::start(std::optional<CloudProvider> drive, Callbacks callbacks)
{
    cancel();
    const quint64 attempt = ++m_serial;
    m_current = attempt;
    m_window = ModalWindowHandle::forWidget(m_owner);
    QPointer<CloudSignInAttempt> self(this);
    SignInOptions options;
    if (callbacks.openByHand)
        options.openByHand = [self, attempt, openByHand = callbacks.openByHand](const QUrl& address) {
            if (self && self->m_current == attempt)
                openByHand(address);
        };
    // The manager may answer at once (sync is off), before it returns the id.
    const quint64 id = m_manager.authenticate(
        drive, options, [self, attempt, done = std::move(callbacks.done)](const AuthResult& result) {
            if (!self || self->m_current != attempt)
                return;
            self->m_current = 0;
            self->m_signInId = 0;
            if (done)
                done(result);
        });
    if (m_current == attempt)
        m_signInId = id;
}

void CloudSignInAttempt::cancel()
{
    if (!m_current)
        return;
    m_current = 0;
    const quint64 id = m_signInId;
    m_signInId = 0;
    m_manager.cancelAuthentication(id);
}

void CloudSignInAttempt::ownerWindowClosed()
{
    // Only the window the attempt started in: a view shown outside the
    // secondary windows ends its attempt when it goes.
    if (m_current && m_window.isValid() && !m_window.isOpen())
        cancel();
}

} // namespace wisp
