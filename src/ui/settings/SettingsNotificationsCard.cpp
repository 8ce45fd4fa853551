/*
 * Shows the notification permission, two switches and a test button over one
 * NotificationSettingsModel. User actions go straight to the model; its statusChanged and
 * switchesChanged signals lead to showStatus() and showSwitches(), which copy its state into the
 * widgets. The permission is checked anew whenever the card is shown.
 */
#include "ui/settings/SettingsNotificationsCard.h"

#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace wisp {

namespace {

// Builds a check box whose text for `key` is both its label and its accessible name, and whose
// object name is `name`. The text is looked up once, here.
QCheckBox* switchBox(const char* key, const char* name, QWidget* parent)
{
    const QString text = localized(QLatin1String(key));
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(text);
    return box;
}

} // namespace

SettingsNotificationsCard::SettingsNotificationsCard(NotificationCenter& center, UserDefaults& defaults,
                                                     QWidget* parent)
    : SettingsCard(localized(QStringLiteral("settings_notifications")), parent), m_model(center, defaults)
{
    setObjectName(QStringLiteral("settingsNotificationsCard"));
    auto* statusRow = new QHBoxLayout;
    const QString statusTitle = localized(QStringLiteral("settings_permission_status"));
    auto* title = secondary(statusTitle, this);
    title->setFont(Fonts::font(Fonts::Style::Subheadline));
    statusRow->addWidget(title);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("settingsPermissionStatus"));
    m_status->setFont(Fonts::font(Fonts::Style::Subheadline));
    statusRow->addWidget(m_status);
    statusRow->addStretch(1);
    addLayout(statusRow);

    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    m_completion = switchBox("notify_on_completion", "settingsNotifyOnCompletion", this);
    m_failure = switchBox("notify_on_failure", "settingsNotifyOnFailure", this);
    connect(m_completion, &QCheckBox::toggled, this, [this](bool on) { m_model.setNotifyOnCompletion(on); });
    connect(m_failure, &QCheckBox::toggled, this, [this](bool on) { m_model.setNotifyOnFailure(on); });
    column->addWidget(m_completion);
    column->addWidget(m_failure);
    const QString testText = localized(QStringLiteral("test_notification"));
    m_test = new QPushButton(testText, this);
    m_test->setObjectName(QStringLiteral("settingsTestNotification"));
    m_test->setAccessibleName(testText);
    connect(m_test, &QPushButton::clicked, this, [this] { m_model.sendTestNotification(); });
    column->addWidget(m_test, 0, Qt::AlignLeft);
    addLayout(column);

    connect(&m_model, &NotificationSettingsModel::statusChanged, this, &SettingsNotificationsCard::showStatus);
    connect(&m_model, &NotificationSettingsModel::switchesChanged, this, &SettingsNotificationsCard::showSwitches);
    // The connections only report later changes, so the first state is filled in by hand, once the
    // widgets exist.
    showStatus();
    showSwitches();
}

// Runs on each show event, not just the first, so a permission changed while the card was hidden
// is looked up again. The label follows through statusChanged.
void SettingsNotificationsCard::showEvent(QShowEvent* event)
{
    SettingsCard::showEvent(event);
    m_model.checkPermission();
}

// Sets the status text and its tint together. The accessible name joins the row's title and the
// status, since the status read alone would not say what it is about.
void SettingsNotificationsCard::showStatus()
{
    const QString text = NotificationSettingsModel::statusText(m_model.status());
    m_status->setText(text);
    m_status->setAccessibleName(localized(QStringLiteral("settings_permission_status")) + QLatin1Char(' ') + text);
    // QLabel draws its text in WindowText, so a copy of the palette with just that role changed
    // recolours the status and keeps the other roles.
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, tintColor(NotificationSettingsModel::statusTint(m_model.status())));
    m_status->setPalette(palette);
}

void SettingsNotificationsCard::showSwitches()
{
    // Both pairs are built before the loop starts, so both values are read from the model before
    // either box changes.
    for (auto [box, on] : {std::pair{m_completion, m_model.notifyOnCompletion()},
                           std::pair{m_failure, m_model.notifyOnFailure()}}) {
        // setChecked would otherwise emit toggled, and the value just read would be stored again
        // as a user's choice.
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
    m_test->setEnabled(m_model.testEnabled());
}

} // namespace wisp
