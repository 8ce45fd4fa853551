/*
 * Keeps hot-key registrations in a map and applies conflict rules to them without touching a real
 * keyboard. Registration, lookup and presses compare combinations after the same masking, and
 * resuming from suspension drops those that another program has taken meanwhile.
 */
#include "fakes/HotKeyFakeService.h"

#include "platform/CarbonKeyMap.h"

namespace wisp::test {

namespace {
// Drops bits outside the modifier mask, so that they neither hide a match nor count as a modifier.
quint32 significant(quint32 modifiers) { return modifiers & CarbonKeyMap::ModifierBits; }
} // namespace

HotKeyFakeService::HotKeyFakeService(QObject* parent)
    : GlobalHotKeyService(parent)
{
}

int HotKeyFakeService::registerHotKey(quint32 id, quint16 keyCode, quint32 carbonModifiers)
{
    ++registerCalls;
    // The id's old combination goes first, so registering it again does not clash with itself; a
    // failed call therefore leaves the id unregistered.
    held.erase(id);
    const Combo combo{keyCode, significant(carbonModifiers)};
    if (!CarbonKeyMap::keysymForKeyCode(keyCode) || combo.modifiers == 0)
        return HotKeyInvalidError;
    if (takenElsewhere.contains(combo))
        return HotKeyExistsError;
    for (const auto& [other, c] : held)
        if (c == combo)
            return HotKeyExistsError;
    held[id] = combo;
    return NoError;
}

void HotKeyFakeService::unregisterHotKey(quint32 id)
{
    ++unregisterCalls;
    held.erase(id);
}

void HotKeyFakeService::setSuspended(bool suspended)
{
    if (suspended == suspendedValue)
        return;
    suspendedValue = suspended;
    if (suspended)
        return;
    // Ids are collected first because erasing inside the loop would invalidate its iterator, and a
    // slot on hotKeyLost may change the map.
    QList<quint32> lost;
    for (const auto& [id, combo] : held)
        if (takenElsewhere.contains(combo))
            lost.append(id);
    for (quint32 id : lost) {
        held.erase(id);
        emit hotKeyLost(id, HotKeyExistsError);
    }
}

std::optional<quint32> HotKeyFakeService::idFor(quint16 keyCode, quint32 modifiers) const
{
    const Combo combo{keyCode, significant(modifiers)};
    for (const auto& [id, c] : held)
        if (c == combo)
            return id;
    return std::nullopt;
}

bool HotKeyFakeService::press(quint16 keyCode, quint32 modifiers)
{
    if (suspendedValue)
        return false;
    const auto id = idFor(keyCode, modifiers);
    if (id)
        emit hotKeyPressed(*id);
    return id.has_value();
}

} // namespace wisp::test
