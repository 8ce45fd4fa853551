#pragma once

#include "platform/GlobalHotKeyService.h"

#include <QSet>

#include <map>
#include <optional>

namespace wisp::test {

// A global hot-key service without a desktop: it keeps what is registered,
// refuses combinations "held by other programs", and lets a test press a
// combination or an id.
class HotKeyFakeService : public GlobalHotKeyService {
    Q_OBJECT
public:
    struct Combo {
        quint16 keyCode = 0;
        quint32 modifiers = 0;
        bool operator==(const Combo&) const = default;
    };

    explicit HotKeyFakeService(QObject* parent = nullptr);

    int installStatus() const override { return installStatusValue; }
    int registerHotKey(quint32 id, quint16 keyCode, quint32 carbonModifiers) override;
    void unregisterHotKey(quint32 id) override;
    bool isRegistered(quint32 id) const override { return held.count(id) != 0; }
    void setSuspended(bool suspended) override;
    bool isSuspended() const override { return suspendedValue; }

    // Presses a combination: reports the id holding it, if any (not while
    // suspended). Returns whether an id was reported.
    bool press(quint16 keyCode, quint32 modifiers);
    std::optional<quint32> idFor(quint16 keyCode, quint32 modifiers) const;

    // Combinations another program holds: registering them fails with
    // HotKeyExistsError; on resume, held ones among them are lost.
    QList<Combo> takenElsewhere;
    int installStatusValue = NoError;
    std::map<quint32, Combo> held;
    int registerCalls = 0;
    int unregisterCalls = 0;

private:
    bool suspendedValue = false;
};

} // namespace wisp::test
