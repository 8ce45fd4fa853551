/*
 * Edits the password switch, the password and its confirmation, and shows the strength the model
 * reports. Input goes into the model and is announced with changed(); refresh() copies the model
 * back into the controls. The fields and the meter sit in one block that is visible only while
 * protection is on. showStrength() runs after typing and after a refresh, and reads the model, so
 * the model must hold the new password first.
 */
#include "ui/projects/ProjectSecuritySection.h"

#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"
#include "ui/common/WrappingCheckBox.h"
#include "ui/projects/ProjectConfigurationModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace wisp {

namespace {

QLineEdit* secureField(const QString& placeholderKey, const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(localized(placeholderKey));
    field->setAccessibleName(field->placeholderText());
    return field;
}

} // namespace

ProjectSecuritySection::ProjectSecuritySection(ProjectConfigurationModel& model, QWidget* parent)
    : ProjectEditorSection(model, QStringLiteral("lock.fill"), QStringLiteral("security_options_label"), parent)
{
    setObjectName(QStringLiteral("projectSecuritySection"));
    body()->setSpacing(8);
    auto* protect = new WrappingCheckBox(localized(QStringLiteral("password_protection")), this);
    m_protect = protect->box();
    m_protect->setObjectName(QStringLiteral("passwordProtectionSwitch"));
    body()->addWidget(protect);

    // One container for everything that depends on the switch, so a single setVisible() shows or
    // hides the fields and the meter together.
    m_block = new QWidget(this);
    auto* block = new QVBoxLayout(m_block);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);
    m_password = secureField(QStringLiteral("password_field"), QStringLiteral("passwordField"), m_block);
    block->addWidget(m_password);

    auto* meter = new QHBoxLayout();
    meter->setSpacing(8);
    auto* meterCaption = new QLabel(localized(QStringLiteral("project_password_strength")), m_block);
    meterCaption->setFont(Fonts::font(Fonts::Style::Caption));
    m_level = new QLabel(m_block);
    m_level->setObjectName(QStringLiteral("passwordStrengthLevel"));
    m_level->setFont(Fonts::font(Fonts::Style::Caption, QFont::DemiBold));
    m_meter = new QProgressBar(m_block);
    m_meter->setObjectName(QStringLiteral("passwordStrengthMeter"));
    // Four levels, 0 to 3: a value of 2 fills two thirds of the bar. QProgressBar ignores values
    // outside its range, so barValue() has to stay within it.
    m_meter->setRange(0, 3);
    m_meter->setTextVisible(false);
    m_meter->setFixedHeight(6);
    meter->addWidget(meterCaption, 0, Qt::AlignVCenter);
    meter->addWidget(m_level, 0, Qt::AlignVCenter);
    meter->addWidget(m_meter, 1, Qt::AlignVCenter);
    block->addLayout(meter);

    m_confirm = secureField(QStringLiteral("confirm_password_field"), QStringLiteral("confirmPasswordField"), m_block);
    block->addWidget(m_confirm);
    body()->addWidget(m_block);

    // Switching protection off hides the block, but this handler clears neither the fields nor the
    // passwords in the model.
    connect(m_protect, &QCheckBox::toggled, this, [this](bool on) {
        m_model.backupConfig.usePassword = on;
        m_block->setVisible(on);
        emit changed();
    });
    connect(m_password, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.setPassword(text);
        showStrength();
        emit changed();
    });
    connect(m_confirm, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.confirmPassword = text;
        emit changed();
    });
    refresh();
}

void ProjectSecuritySection::refresh()
{
    // With toggled blocked, the handler that shows or hides the block does not run, so the
    // visibility is set here as well.
    const QSignalBlocker block(m_protect);
    m_protect->setChecked(m_model.backupConfig.usePassword);
    m_block->setVisible(m_model.backupConfig.usePassword);
    if (m_password->text() != m_model.backupConfig.password) {
        // Showing the stored password is not typing one: the meter keeps its
        // level (none when the editor opens).
        const QSignalBlocker quiet(m_password);
        m_password->setText(m_model.backupConfig.password);
    }
    // Equal text is left alone, which keeps the cursor in place while the user types the
    // confirmation.
    if (m_confirm->text() != m_model.confirmPassword)
        m_confirm->setText(m_model.confirmPassword);
    // Needed here because the blocked setText() above does not reach the handler that updates the
    // meter.
    showStrength();
}

void ProjectSecuritySection::showStrength()
{
    const PasswordStrength strength = m_model.passwordStrength();
    const auto tint = levelTint(strength);
    // A level without a tint of its own takes the secondary text colour.
    const QColor color = tint ? tintColor(*tint) : palette().color(QPalette::PlaceholderText);
    m_level->setText(localized(levelTextKey(strength)));
    // Changes one colour in a copy of the label's palette and sets it back, so its other colours
    // stay as they are.
    QPalette levelPalette = m_level->palette();
    levelPalette.setColor(QPalette::WindowText, color);
    m_level->setPalette(levelPalette);
    m_meter->setValue(barValue(strength));
    QPalette meterPalette = m_meter->palette();
    meterPalette.setColor(QPalette::Highlight, color);
    m_meter->setPalette(meterPalette);
    // The bar shows no text and its colour says nothing to a screen reader, so the level is put in
    // its name. This reads m_level and must follow the setText() above.
    m_meter->setAccessibleName(localized(QStringLiteral("project_password_strength")) + QLatin1Char(' ') +
                               m_level->text());
}

} // namespace wisp
