/*
 * Switches launch at login through the platform launcher, prints the outcome to standard output
 * and reports the launcher's own state rather than the value it stores.
 */
#include "ui/settings/LaunchAtLoginSetting.h"

#include "platform/LaunchAtLogin.h"
#include "store/UserDefaults.h"

#include <QTextStream>

namespace wisp {

LaunchAtLoginSetting::LaunchAtLoginSetting(LaunchAtLogin& launcher, UserDefaults& defaults)
    : m_launcher(launcher), m_defaults(defaults)
{
}

bool LaunchAtLoginSetting::isOn() const
{
    return m_launcher.isEnabled();
}

bool LaunchAtLoginSetting::set(bool on)
{
    m_lastError.clear();
    QString error;
    if (!m_launcher.setEnabled(on, &error)) {
        m_lastError = error;
        QTextStream(stdout) << "Failed to set launch at login: " << error << Qt::endl;
        return m_launcher.isEnabled();
    }
    // Written only once the launcher has accepted, so the stored value does not record a refused
    // change.
    m_defaults.set(QLatin1String(Key), on);
    QTextStream(stdout) << "Launch at login " << (on ? "registered" : "unregistered") << Qt::endl;
    return m_launcher.isEnabled();
}

} // namespace wisp
