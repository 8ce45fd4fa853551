#pragma once

#include "ui/common/Card.h"
#include "ui/settings/ShortcutRowModel.h"

class QCheckBox;
class QLabel;

namespace wisp {

class ElidedLabel;
class Pill;
class TintButton;

// One project on the keyboard-shortcuts page: folder symbol, name, path and
// version; the combination or "no shortcut" (in red when it could not be
// taken); the set button and the on/off switch. It shows its model and
// reports the user's choice.
class ProjectShortcutRow : public Card {
    Q_OBJECT
public:
    explicit ProjectShortcutRow(const ShortcutRowModel& model, QWidget* parent = nullptr);

    const ShortcutRowModel& model() const { return m_model; }

signals:
    void setHotKeyRequested();
    void hotKeySwitched(bool on);

private:
    ShortcutRowModel m_model;
};

} // namespace wisp
