/*
 * Lets the user set the daily goal in hours with a text field or a stepper, two controls over one
 * DailyGoalModel. An accepted edit goes to the model first; show() then writes the model's value
 * back into both controls, so they agree whichever was used. The model's changed signal leads to
 * the same show().
 */
#include "ui/settings/SettingsDailyGoalCard.h"

#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace wisp {

SettingsDailyGoalCard::SettingsDailyGoalCard(UserDefaults& defaults, QWidget* parent)
    : SettingsCard(localized(QStringLiteral("session_settings")), parent), m_model(defaults)
{
    setObjectName(QStringLiteral("settingsDailyGoalCard"));
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    const QString goalText = localized(QStringLiteral("daily_coding_goal"));
    auto* label = new QLabel(goalText, this);
    label->setFont(Fonts::font(Fonts::Style::Subheadline, QFont::Medium));
    column->addWidget(label);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("settingsGoalField"));
    m_field->setPlaceholderText(QStringLiteral("Hours"));
    m_field->setAccessibleName(localized(QStringLiteral("daily_goal_hours")));
    m_field->setFixedWidth(64);
    // Return takes the typed text; text that is not a number stays as typed.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_model.applyInput(m_field->text()))
            show();
    });
    fieldRow->addWidget(m_field);
    fieldRow->addWidget(secondary(QStringLiteral("h"), this));
    row->addLayout(fieldRow);

    m_stepper = new QDoubleSpinBox(this);
    m_stepper->setObjectName(QStringLiteral("settingsGoalStepper"));
    m_stepper->setAccessibleName(localized(QStringLiteral("daily_goal_stepper")));
    m_stepper->setLocale(QLocale::c()); // "6.0 h" in every language
    // Range and decimals come before show() fills in the value, because a spin box clamps and
    // rounds what setValue gives it.
    m_stepper->setRange(0, DailyGoalModel::MaxHours);
    m_stepper->setSingleStep(DailyGoalModel::Step);
    m_stepper->setDecimals(1);
    m_stepper->setSuffix(QStringLiteral(" h"));
    m_stepper->setKeyboardTracking(false);
    // Read-only goes on the inner line edit, not on the spin box: QAbstractSpinBox::setReadOnly
    // would stop the arrows as well.
    m_stepper->findChild<QLineEdit*>()->setReadOnly(true); // the field beside it is for typing
    connect(m_stepper, &QDoubleSpinBox::valueChanged, this, [this](double hours) {
        m_model.setGoal(hours);
        show();
    });
    row->addWidget(m_stepper);
    row->addStretch(1);
    column->addLayout(row);
    addLayout(column);

    connect(&m_model, &DailyGoalModel::changed, this, &SettingsDailyGoalCard::show);
    show();
}

// Hides QWidget::show(): a plain show() inside this class refills the two controls and does not
// make the card visible.
void SettingsDailyGoalCard::show()
{
    m_field->setText(m_model.hoursInput());
    // Without the blocker, setValue would emit valueChanged and send the spin box's clamped,
    // rounded number back to the model as if the user had picked it.
    const QSignalBlocker blocker(m_stepper);
    m_stepper->setValue(m_model.goalHours());
}

} // namespace wisp
