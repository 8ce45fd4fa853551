/*
 * Holds global hot keys as key grabs on the X root window and turns the matching key presses into
 * signals. Registering translates the Carbon key and modifiers through the current keyboard map,
 * grabs them and lists them in m_grabs, where `held` tells whether the server has the grab now.
 * Suspending, resuming and keyboard changes release and retake the grabs from that list. Events
 * arrive through the socket notifier, or through a queued drain after calls that wait for a reply,
 * because those can move events from the socket into xcb's own queue.
 */
#include "platform/x11/XcbHotKeyService.h"

#include "platform/CarbonKeyMap.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <memory>

namespace wisp {

namespace {

// The core protocol's error code for a grab that another client already has.
constexpr quint8 kBadAccess = 10;

// The modifier bits a press is compared on: Shift, Control and Mod1 to Mod5.
// CapsLock (Lock) never counts; NumLock is taken out separately.
constexpr quint16 kComparedModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
    | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

} // namespace

XcbHotKeyService::XcbHotKeyService(const QByteArray& displayName, QObject* parent)
    : GlobalHotKeyService(parent)
{
    // An explicit display name wins over the environment.
    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName;
    if (name.isEmpty())
        return; // no X display: registrations fail with HotKeyInvalidError

    int screenNumber = 0;
    // A busy server now and then drops a new connection at once; try again a
    // few times before going without hot keys for the whole session.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            QThread::msleep(20);
        m_connection = xcb_connect(name.constData(), &screenNumber);
        const int error = xcb_connection_has_error(m_connection);
        if (error == 0)
            break;
        // Keeps xcb's own error code for installStatus(); a later successful attempt overwrites it
        // with NoError at the end.
        m_installStatus = error;
        // xcb_connect returns an object even when it fails, and that has to be released too.
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        // Retries are for a plain connection error; a display name that cannot be parsed or a
        // missing screen would fail the same way again.
        if (error != XCB_CONN_ERROR)
            break;
    }
    if (!m_connection)
        return;

    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Walks to the screen the display name selected: for ":0.1" screenNumber is 1 and the iterator
    // moves once. Running out of screens is handled below.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        m_installStatus = HotKeyInvalidError;
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    m_root = it.data->root;
    m_keySymbols = xcb_key_symbols_alloc(m_connection);
    // Needs m_keySymbols, and has to come before any registration, which relies on the modifier
    // masks it sets.
    readKeyboard();

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XcbHotKeyService::drainEvents);
    m_installStatus = NoError;
}

XcbHotKeyService::~XcbHotKeyService()
{
    if (m_connection) {
        // Grabs are released while the connection is still alive, and the key symbols are freed
        // before it is closed because they refer to it.
        ungrabAll();
        xcb_flush(m_connection);
    }
    if (m_keySymbols)
        xcb_key_symbols_free(m_keySymbols);
    if (m_connection)
        xcb_disconnect(m_connection);
}

void XcbHotKeyService::readKeyboard()
{
    // Starts from nothing, so a modifier that moved to another bit does not leave its old bit
    // behind.
    m_superMask = m_altMask = m_numLockMask = 0;
    XcbPtr<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (reply) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
        const int perModifier = reply->keycodes_per_modifier;
        // Modifiers 3 to 7 are Mod1 to Mod5; Shift, Lock and Control are fixed.
        for (int mod = 3; mod < 8; ++mod) {
            for (int k = 0; k < perModifier; ++k) {
                // The reply is a table with one row of perModifier keycodes per modifier. With 4
                // per row, Mod4 (mod 6) starts at index 24, and its mask bit is 1 << 6 = 64.
                const xcb_keycode_t keycode = keycodes[mod * perModifier + k];
                // Zero marks an unused slot in the row.
                if (keycode == 0)
                    continue;
                // Looks past the first column, since a key may carry its modifier symbol only at a
                // shifted or alternate level.
                for (int column = 0; column < 4; ++column) {
                    const xcb_keysym_t sym = xcb_key_symbols_get_keysym(m_keySymbols, keycode, column);
                    if (sym == XK_Super_L || sym == XK_Super_R)
                        m_superMask |= quint16(1u << mod);
                    else if (sym == XK_Alt_L || sym == XK_Alt_R)
                        m_altMask |= quint16(1u << mod);
                    else if (sym == XK_Num_Lock)
                        m_numLockMask |= quint16(1u << mod);
                }
            }
        }
    }
    // The usual places when the server names no key for them.
    if (m_superMask == 0)
        m_superMask = XCB_MOD_MASK_4;
    if (m_altMask == 0)
        m_altMask = XCB_MOD_MASK_1;
    // The replies may have brought events into xcb's queue.
    scheduleDrain();
}

quint16 XcbHotKeyService::xModifiers(quint32 carbonModifiers) const
{
    quint16 mask = 0;
    if (carbonModifiers & CarbonKeyMap::CmdKey)
        mask |= m_superMask;
    if (carbonModifiers & CarbonKeyMap::OptionKey)
        mask |= m_altMask;
    if (carbonModifiers & CarbonKeyMap::ControlKey)
        mask |= XCB_MOD_MASK_CONTROL;
    if (carbonModifiers & CarbonKeyMap::ShiftKey)
        mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

quint8 XcbHotKeyService::xKeycodeFor(quint16 keyCode) const
{
    const auto keysym = CarbonKeyMap::keysymForKeyCode(keyCode);
    if (!keysym || !m_keySymbols)
        return 0;
    XcbPtr<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(m_keySymbols, *keysym));
    // Null when no key on this keyboard produces the symbol; callers read the resulting 0 as
    // "cannot be grabbed".
    if (!codes)
        return 0;
    return codes.get()[0]; // XCB_NO_SYMBOL (0) ends the list
}

QList<quint16> XcbHotKeyService::lockVariants() const
{
    // A grab matches the exact modifier state, so each lock combination needs a grab of its own.
    // With NumLock on bit 16 and CapsLock on bit 2 the extras are 0, 2, 16 and 18; without a
    // NumLock key just 0 and 2.
    QList<quint16> variants{0, XCB_MOD_MASK_LOCK};
    if (m_numLockMask) {
        variants.append(m_numLockMask);
        variants.append(quint16(m_numLockMask | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

int XcbHotKeyService::grab(quint8 xKeycode, quint16 xModifiers)
{
    // All requests go out before the first check, so the variants do not cost a full wait each.
    QList<xcb_void_cookie_t> cookies;
    for (quint16 extra : lockVariants()) {
        cookies.append(xcb_grab_key_checked(m_connection, 0, m_root, quint16(xModifiers | extra), xKeycode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    int status = NoError;
    for (const xcb_void_cookie_t& cookie : cookies) {
        XcbPtr<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
        // The first error decides the status, but the loop goes on to collect the answers of the
        // remaining requests.
        if (error && status == NoError)
            status = error->error_code == kBadAccess ? HotKeyExistsError : HotKeyInvalidError;
    }
    // A connection that broke on the way answers every check with "no error".
    if (status == NoError && xcb_connection_has_error(m_connection))
        status = HotKeyInvalidError;
    if (status != NoError)
        ungrab(xKeycode, xModifiers); // only our own grabs are released
    // Checking the requests may have read events into xcb's queue, where the
    // socket notifier would not see them.
    scheduleDrain();
    return status;
}

void XcbHotKeyService::ungrab(quint8 xKeycode, quint16 xModifiers)
{
    // The server handles requests in order, so waiting for the last one covers those before it.
    xcb_void_cookie_t last{};
    const QList<quint16> variants = lockVariants();
    for (qsizetype i = 0; i < variants.size(); ++i) {
        const quint16 mask = quint16(xModifiers | variants[i]);
        if (i + 1 < variants.size())
            xcb_ungrab_key(m_connection, xKeycode, m_root, mask);
        else
            last = xcb_ungrab_key_checked(m_connection, xKeycode, m_root, mask);
    }
    // Wait until the server has done it, so the key is free for other
    // programs (and our own next grab) when this returns.
    XcbPtr<xcb_generic_error_t> error(xcb_request_check(m_connection, last));
    scheduleDrain();
}

bool XcbHotKeyService::comboTakenByOther(quint32 id, quint8 xKeycode, quint16 xModifiers, bool heldOnly) const
{
    for (const auto& [otherId, g] : m_grabs) {
        // With heldOnly, entries not grabbed right now are passed over, which lets regrabAll
        // compare against what it has already taken.
        if (heldOnly && !g.held)
            continue;
        if (otherId != id && g.xKeycode == xKeycode && g.xModifiers == xModifiers)
            return true;
    }
    return false;
}

int XcbHotKeyService::registerHotKey(quint32 id, quint16 keyCode, quint32 carbonModifiers)
{
    // The id's previous combination goes first, so a registration that fails below leaves the id
    // with no hot key at all.
    unregisterHotKey(id);
    // Without a live server nothing can be taken (and a broken connection
    // would answer every check with "no error").
    if (!m_connection || xcb_connection_has_error(m_connection))
        return HotKeyInvalidError;
    if ((carbonModifiers & CarbonKeyMap::ModifierBits) == 0)
        return HotKeyInvalidError; // a bare key would be taken from every program
    Grab g;
    g.keyCode = keyCode;
    g.carbonModifiers = carbonModifiers;
    g.xKeycode = xKeycodeFor(keyCode);
    g.xModifiers = xModifiers(carbonModifiers);
    if (g.xKeycode == 0)
        return HotKeyInvalidError;
    // Looks at listed entries, not just held ones: while suspended nothing is held, yet two ids
    // must not end up with the same combination.
    if (comboTakenByOther(id, g.xKeycode, g.xModifiers, false))
        return HotKeyExistsError;
    const int status = grab(g.xKeycode, g.xModifiers);
    if (status != NoError)
        return status;
    if (m_suspended)
        ungrab(g.xKeycode, g.xModifiers); // checked; taken again on resume
    else
        g.held = true;
    m_grabs[id] = g;
    return NoError;
}

void XcbHotKeyService::unregisterHotKey(quint32 id)
{
    const auto it = m_grabs.find(id);
    if (it == m_grabs.end())
        return;
    // While suspended the entry is merely listed, so there is no grab to release.
    if (it->second.held && m_connection)
        ungrab(it->second.xKeycode, it->second.xModifiers);
    m_grabs.erase(it);
}

void XcbHotKeyService::ungrabAll()
{
    for (auto& [id, g] : m_grabs) {
        if (g.held)
            ungrab(g.xKeycode, g.xModifiers);
        // The entry stays in the map, which is what regrabAll later works from.
        g.held = false;
    }
}

void XcbHotKeyService::regrabAll()
{
    QList<QPair<quint32, int>> lost;
    for (auto& [id, g] : m_grabs) {
        if (g.held)
            continue;
        // Stays in place for a key the current keyboard lacks, so such an entry is reported as
        // lost.
        int status = HotKeyInvalidError;
        // Entries are visited in id order. If a new layout puts ids 3 and 7 on the same
        // combination, 3 takes it and 7 is lost with HotKeyExistsError.
        if (g.xKeycode != 0)
            status = comboTakenByOther(id, g.xKeycode, g.xModifiers, true) ? HotKeyExistsError
                                                                       : grab(g.xKeycode, g.xModifiers);
        if (status == NoError)
            g.held = true;
        else
            lost.append({id, status});
    }
    // Erasing waits until the loop over m_grabs is done, and the signals until after erasing, so a
    // slot finds the lost ids unregistered and may register again.
    for (const auto& [id, status] : lost)
        m_grabs.erase(id);
    for (const auto& [id, status] : lost)
        emit hotKeyLost(id, status);
}

void XcbHotKeyService::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    // Recorded even without a connection, so isSuspended() reflects the last request.
    m_suspended = suspended;
    if (!m_connection)
        return;
    if (suspended) {
        ungrabAll();
        // Once the grabs are gone the release of a key still down may not arrive; a stale entry
        // would make its first press after resuming look like a repeat.
        m_keysDown.clear();
    } else {
        regrabAll();
    }
}

void XcbHotKeyService::scheduleDrain()
{
    // One queued drain is enough for several calls in a row.
    if (m_drainQueued)
        return;
    m_drainQueued = true;
    // Queued rather than direct, so hotKeyPressed is not emitted from inside a register or suspend
    // call.
    QMetaObject::invokeMethod(this, &XcbHotKeyService::drainEvents, Qt::QueuedConnection);
}

void XcbHotKeyService::drainEvents()
{
    // Cleared before the loop: handling an event may grab again, and that has to be able to queue
    // another drain.
    m_drainQueued = false;
    if (!m_connection)
        return;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
        XcbPtr<xcb_generic_event_t> event(raw);
        handleEvent(event.get());
    }
    // A closed socket stays readable, so an enabled notifier would keep firing.
    if (xcb_connection_has_error(m_connection) && m_notifier) {
        // The X server went away: nothing more will arrive.
        m_notifier->setEnabled(false);
    }
}

void XcbHotKeyService::handleEvent(xcb_generic_event_t* event)
{
    // The top bit marks events sent by another client and is not part of the type.
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
        const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        // Control with both locks on is 4 + 2 + 16 = 22; the comparison mask drops the 2, the
        // NumLock mask the 16, and 4 is left to match the grab. Mouse button bits fall away too.
        const quint16 state = quint16(press->state & kComparedModifiers & ~m_numLockMask);
        for (const auto& [id, g] : m_grabs) {
            if (!g.held || g.xKeycode != press->detail || g.xModifiers != state)
                continue;
            // Auto-repeat sends a release and a press with equal times, and the release has
            // already emptied m_keysDown. A press at 5000 after a release at 5000 is therefore a
            // repeat, one at 5120 is a new press.
            const bool repeat = m_keysDown.contains(press->detail)
                || m_lastReleaseTime.value(press->detail, 0) == press->time;
            m_keysDown.insert(press->detail);
            if (!repeat)
                emit hotKeyPressed(id);
            // Leaves the loop right after the signal, since a slot may register or unregister and
            // so change m_grabs under the iteration.
            return;
        }
    } else if (type == XCB_KEY_RELEASE) {
        const auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
        m_keysDown.remove(release->detail);
        m_lastReleaseTime.insert(release->detail, release->time);
    } else if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_POINTER)
            return;
        // The keyboard or the modifier map changed: take every combination
        // again with the new keycodes and modifier bits.
        xcb_refresh_keyboard_mapping(m_keySymbols, mapping);
        const bool wasSuspended = m_suspended;
        // Has to run before readKeyboard: the old grabs can be released only with the old keycodes
        // and the old NumLock variants.
        ungrabAll();
        readKeyboard();
        for (auto& [id, g] : m_grabs) {
            g.xKeycode = xKeycodeFor(g.keyCode);
            g.xModifiers = xModifiers(g.carbonModifiers);
        }
        // The set holds keycodes, which may mean other keys under the new map.
        m_keysDown.clear();
        // While suspended the new codes are just stored; keys that vanished are reported as lost
        // on resume.
        if (!wasSuspended)
            regrabAll();
    }
}

} // namespace wisp
