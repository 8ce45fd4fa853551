#pragma once

#include "ui/common/Pill.h"

namespace wisp {

// The orange "Encrypted" pill with the lock: archives made with a password.
class EncryptedBadge : public Pill {
    Q_OBJECT
public:
    explicit EncryptedBadge(QWidget* parent = nullptr);
};

} // namespace wisp
