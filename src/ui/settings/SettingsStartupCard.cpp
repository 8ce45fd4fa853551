/*
 * Shows a launch-at-login check box with a red error line below it, and a disabled check box for
 * the stored tray icon setting. A click goes to the LaunchAtLoginModel, and the box then takes the
 * state the model returns, not the one clicked.
 */
#include "ui/settings/SettingsStartupCard.h"

#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "ui/common/Tints.h"
#include "util/SafeFormatter.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace wisp {

SettingsStartupCard::SettingsStartupCard(LaunchAtLogin& launcher, UserDefaults& defaults, QWidget* parent)
    : SettingsCard(localized(QStringLiteral("settings_startup")), parent), m_setting(launcher, defaults)
{
    setObjectName(QStringLiteral("settingsStartupCard"));
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    const QString launchText = localized(QStringLiteral("launch_at_login"));
    m_launch = new QCheckBox(launchText, this);
    m_launch->setObjectName(QStringLiteral("settingsLaunchAtLogin"));
    m_launch->setAccessibleName(launchText);
    // If the user ticks the box and set(true) returns false, showLaunchAtLogin unticks it again.
    connect(m_launch, &QCheckBox::toggled, this, [this](bool on) { showLaunchAtLogin(m_setting.set(on)); });
    column->addWidget(m_launch);
    m_error = caption(QString(), this);
    m_error->setObjectName(QStringLiteral("settingsLaunchAtLoginError"));
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, tintColor(Tint::Red));
    m_error->setPalette(palette);
    // Hidden explicitly, so showing the card does not reveal the empty line.
    m_error->hide();
    column->addWidget(m_error);

    // Shows the stored value; nothing else reads it, so it cannot be changed.
    const QString trayText = localized(QStringLiteral("show_menu_bar_icon"));
    auto* tray = new QCheckBox(trayText, this);
    tray->setObjectName(QStringLiteral("settingsShowTrayIcon"));
    tray->setAccessibleName(trayText);
    // Without a stored value the box shows as ticked.
    tray->setChecked(defaults.boolean(QStringLiteral("showMenuBarIcon")).value_or(true));
    tray->setEnabled(false);
    column->addWidget(tray);
    addLayout(column);

    // The toggled connection is already made: unblocked, setChecked(true) would call
    // m_setting.set(true) merely because the card was built.
    const QSignalBlocker blocker(m_launch);
    m_launch->setChecked(m_setting.isOn());
}

void SettingsStartupCard::showLaunchAtLogin(bool on)
{
    {
        // Without this, a state that differs from the click would emit toggled and call set()
        // again from inside its own handler.
        const QSignalBlocker blocker(m_launch);
        m_launch->setChecked(on);
    }
    // Read after set() has run. An empty error clears the old text and hides the line, so a
    // failure does not stay on show after a later success.
    const QString error = m_setting.lastError();
    m_error->setText(error.isEmpty() ? QString() : format(localized(QStringLiteral("launch_at_login_failed")), error));
    m_error->setAccessibleName(m_error->text());
    m_error->setVisible(!error.isEmpty());
}

} // namespace wisp
