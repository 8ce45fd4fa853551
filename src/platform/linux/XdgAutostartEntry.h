#pragma once

#include "platform/LaunchAtLogin.h"

#include <QByteArray>
#include <QString>

namespace wisp {

// Launch at login through the XDG autostart folder: on is the entry
// "$XDG_CONFIG_HOME/autostart/wisp-backup.desktop", made from the
// application's desktop file with Exec set to the running program's absolute
// path; off is no entry. An entry the desktop's own settings turned off
// (Hidden=true, or X-GNOME-Autostart-enabled=false) counts as off.
class XdgAutostartEntry final : public LaunchAtLogin {
public:
    static constexpr const char* FileName = "wisp-backup.desktop";

    // `templatePath`: the application's desktop file (a minimal entry is
    // written when it cannot be read); `program`: the absolute path Exec runs.
    XdgAutostartEntry(QString templatePath, QString program);

    bool isEnabled() const override;
    bool setEnabled(bool enabled, QString* error = nullptr) override;

    // Where the entry lives.
    static QString entryPath();
    // The entry's text: `desktopFile` with its Exec line (in [Desktop Entry])
    // running `program`, and no Hidden or TryExec line.
    static QByteArray entryText(const QByteArray& desktopFile, const QString& program);
    // `program` as an Exec value, quoted where the desktop-entry rules need it.
    static QString execValue(const QString& program);

private:
    QString m_templatePath;
    QString m_program;
};

} // namespace wisp
