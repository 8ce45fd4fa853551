#pragma once

#include "ui/common/Pill.h"

namespace wisp {

// The purple version pill, "v 1.2": the text key "v %@" filled with the version.
class VersionPill : public Pill {
    Q_OBJECT
public:
    explicit VersionPill(const QString& version, QWidget* parent = nullptr);
    static QString textFor(const QString& version);
};

} // namespace wisp
