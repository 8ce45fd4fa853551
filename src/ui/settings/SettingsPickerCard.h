#pragma once

#include "ui/common/SettingsCard.h"

#include <QStringList>

#include <functional>

class QComboBox;

namespace wisp {

// A settings page that is one choice from a menu (theme, language): its
// title, a label, and the menu, as wide as its content.
class SettingsPickerCard : public SettingsCard {
    Q_OBJECT
public:
    // `options` are shown as given; `chosen` gets the index the user picks
    // (not the one already shown). The menu is named `menuName`.
    SettingsPickerCard(const QString& title, const QString& label, const QString& menuName, const QStringList& options,
                       int current, std::function<void(int)> chosen, QWidget* parent = nullptr);

    void setCurrent(int index);

private:
    QComboBox* m_menu = nullptr;
};

} // namespace wisp
