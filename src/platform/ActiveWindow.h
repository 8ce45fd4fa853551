#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace wisp {

// The application whose window is in front.
struct FrontmostApplication {
    QString instanceName; // first part of WM_CLASS ("code", "gnome-terminal-server")
    QString className;    // second part of WM_CLASS ("Code", "Gnome-terminal")
    qint64 pid = 0;       // _NET_WM_PID, 0 when the window does not say
    QString processName;  // name of that process, looked up only when WM_CLASS is missing

    // The names an identifier list is matched against, exactly and case-sensitively:
    // both WM_CLASS parts, or the process name for a window without WM_CLASS.
    QStringList identifiers() const;
};

// Tells which application is in front.
class ActiveWindowSource {
public:
    virtual ~ActiveWindowSource() = default;
    // Absent when no window is active or the desktop cannot be asked.
    virtual std::optional<FrontmostApplication> frontmostApplication() = 0;
};

// The desktop's own source (X11).
std::unique_ptr<ActiveWindowSource> createSystemActiveWindowSource();

} // namespace wisp
