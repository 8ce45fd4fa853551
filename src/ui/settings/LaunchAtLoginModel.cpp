/*
 * Switches launch at login through the platform launcher and reports the launcher's own state,
 * read back after each attempt; the stored value is written here but not read.
 */
#include "ui/settings/LaunchAtLoginModel.h"

#include "platform/LaunchAtLogin.h"
#include "store/UserDefaults.h"
#include "util/LogLine.h"


namespace wisp {

LaunchAtLoginModel::LaunchAtLoginModel(LaunchAtLogin& launcher, UserDefaults& defaults)
    : m_launcher(launcher), m_defaults(defaults)
{
}

bool LaunchAtLoginModel::isOn() const
{
    return m_launcher.isEnabled();
}

bool LaunchAtLoginModel::set(bool on)
{
    m_lastError.clear();
    QString error;
    if (!m_launcher.setEnabled(on, &error)) {
        m_lastError = error;
        logLine(QStringLiteral("Failed to set launch at login: ") + error);
        return m_launcher.isEnabled();
    }
    // Reached only after the launcher accepted the change, so a refusal leaves the stored value
    // untouched.
    m_defaults.set(QLatin1String(Key), on);
    logLine(on ? QStringLiteral("Launch at login registered") : QStringLiteral("Launch at login unregistered"));
    return m_launcher.isEnabled();
}

} // namespace wisp
