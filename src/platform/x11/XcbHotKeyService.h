#pragma once

#include "platform/GlobalHotKeyService.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <map>

class QSocketNotifier;

namespace wisp {

// Global hot keys as X11 passive key grabs on the root window, over an X
// connection of our own (opened from $DISPLAY or the given display name and
// watched with a socket notifier), so the grabs work whatever Qt platform
// plugin runs. Each combination is also grabbed with the NumLock and CapsLock
// variants. Command maps to the modifier that carries Super in the server's
// modifier map, option to the one that carries Alt, control to Control and
// shift to Shift.
//
// The X server refuses another client's combination (reported as
// HotKeyExistsError); a combination already held by another id of ours is
// refused here the same way, since the server would let us take it twice.
class XcbHotKeyService : public GlobalHotKeyService {
    Q_OBJECT
public:
    explicit XcbHotKeyService(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~XcbHotKeyService() override;

    int installStatus() const override { return m_installStatus; }
    int registerHotKey(quint32 id, quint16 keyCode, quint32 carbonModifiers) override;
    void unregisterHotKey(quint32 id) override;
    bool isRegistered(quint32 id) const override { return m_grabs.count(id) != 0; }
    void setSuspended(bool suspended) override;
    bool isSuspended() const override { return m_suspended; }

    // The X modifier bits standing for command and option on this server, and
    // the NumLock bit (0 when no key carries it).
    quint16 superMask() const { return m_superMask; }
    quint16 altMask() const { return m_altMask; }
    quint16 numLockMask() const { return m_numLockMask; }

    // The X modifier mask for a Carbon mask on this server.
    quint16 xModifiers(quint32 carbonModifiers) const;

private:
    struct Grab {
        quint16 keyCode = 0;       // Carbon key code
        quint32 carbonModifiers = 0;
        quint8 xKeycode = 0;       // 0 when the key is missing from the current keyboard
        quint16 xModifiers = 0;
        bool held = false;         // grabbed on the server right now
    };

    void readKeyboard();
    // The X keycode for a Carbon key code on the current keyboard, 0 when none.
    quint8 xKeycodeFor(quint16 keyCode) const;
    QList<quint16> lockVariants() const;
    int grab(quint8 xKeycode, quint16 xModifiers);
    void ungrab(quint8 xKeycode, quint16 xModifiers);
    // Takes every listed combination that is not held; drops and reports the
    // ones that cannot be taken.
    void regrabAll();
    void ungrabAll();
    // Whether another id holds (or, with heldOnly false, lists) the same
    // combination.
    bool comboTakenByOther(quint32 id, quint8 xKeycode, quint16 xModifiers, bool heldOnly) const;

    void drainEvents();
    void scheduleDrain();
    void handleEvent(xcb_generic_event_t* event);

    xcb_connection_t* m_connection = nullptr;
    xcb_key_symbols_t* m_keySymbols = nullptr;
    quint32 m_root = 0;
    int m_installStatus = HotKeyInvalidError;
    QSocketNotifier* m_notifier = nullptr;
    bool m_drainQueued = false;

    quint16 m_superMask = 0;
    quint16 m_altMask = 0;
    quint16 m_numLockMask = 0;

    std::map<quint32, Grab> m_grabs;
    bool m_suspended = false;

    // Auto-repeat: keys whose press has been reported and not yet released,
    // and the time of each key's last release (a repeat's press carries the
    // same time as the release just before it).
    QSet<quint8> m_keysDown;
    QHash<quint8, quint32> m_lastReleaseTime;
};

} // namespace wisp
