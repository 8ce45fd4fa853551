#pragma once

#include <QObject>
#include <QtGlobal>

namespace wisp {

// System-wide keyboard shortcuts: a key combination, given as a macOS virtual
// key code and a Carbon modifier mask (see CarbonKeyMap), is taken for the
// whole desktop under a caller-chosen id; pressing it anywhere reports that
// id. Statuses follow the Carbon numbers the rest of the system logs.
class GlobalHotKeyService : public QObject {
    Q_OBJECT
public:
    static constexpr int NoError = 0;
    // The combination is held already: by another program, or by another id
    // of ours.
    static constexpr int HotKeyExistsError = -9878;
    // The key cannot be taken: no such key on this keyboard, or no desktop.
    static constexpr int HotKeyInvalidError = -9879;

    using QObject::QObject;
    ~GlobalHotKeyService() override = default;

    // NoError when presses can be delivered; otherwise why not (the service
    // still accepts calls, and registrations then fail).
    virtual int installStatus() const = 0;

    // Takes the combination under `id` (an id already held is given up first).
    // NoError, or the reason it was refused; nothing is held on failure.
    virtual int registerHotKey(quint32 id, quint16 keyCode, quint32 carbonModifiers) = 0;
    virtual void unregisterHotKey(quint32 id) = 0;
    virtual bool isRegistered(quint32 id) const = 0;

    // Lets go of every combination for a while, keeping the list (a shortcut
    // recorder needs the keys itself). Registrations made meanwhile are checked
    // and then held back until resumed. Resuming takes them all again; any
    // that cannot be taken back is reported by hotKeyLost and dropped.
    virtual void setSuspended(bool suspended) = 0;
    virtual bool isSuspended() const = 0;

signals:
    // One press of the combination held under `id` (auto-repeat while the key
    // is held down gives no further presses).
    void hotKeyPressed(quint32 id);
    // A combination could not be taken back (after a resume or a keyboard
    // change) and is no longer held.
    void hotKeyLost(quint32 id, int status);
};

} // namespace wisp
