/*
 * Declares a card that owns its model by value and points to widgets which are its Qt children and
 * are deleted with it.
 */
#pragma once

#include "ui/common/SettingsCard.h"
#include "ui/settings/NotificationSettingsModel.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace wisp {

// The permission status, the two notification switches and the test button.
class SettingsNotificationsCard : public SettingsCard {
    Q_OBJECT
public:
    SettingsNotificationsCard(NotificationCenter& center, UserDefaults& defaults, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showStatus();
    void showSwitches();

    // Built in the initialiser list, so it is ready before the constructor's body creates the
    // widgets that show it.
    NotificationSettingsModel m_model;
    QLabel* m_status = nullptr;
    QCheckBox* m_completion = nullptr;
    QCheckBox* m_failure = nullptr;
    QPushButton* m_test = nullptr;
};

} // namespace wisp
