#pragma once

#include "backup/BackupConfiguration.h"
#include "store/Entities.h"
#include "triggers/HotKeyManager.h"

#include <QString>

#include <optional>

namespace wisp {

class DataManager;

// What one project's row on the keyboard-shortcuts page shows, and the
// configuration a change of its hot key stores. Only the three hot-key fields
// ever change; a project without a stored configuration starts from the
// defaults, and one whose stored configuration cannot be read writes nothing
// (the defaults would lose its destination, password and exclusions).
class ShortcutRowModel {
public:
    ShortcutRowModel(const Project& project, HotKeyManager::RegistrationState registration);

    QString name() const { return m_name; }       // "project_unknown"'s text without a name
    QString path() const { return m_path; }       // "" without one
    std::optional<QString> version() const { return m_version; } // "project_version" with the display version
    bool isActive() const { return m_active; }
    QString folderSymbol() const;                 // "folder.fill" when active, else "folder"

    // The combination ("⌘⌥A"); none shows "no_shortcut".
    std::optional<QString> hotKeyText() const { return m_hotKeyText; }
    // The same spelled out ("Super+Alt+A"), with hotKeyText.
    std::optional<QString> hotKeySpelled() const { return m_hotKeySpelled; }
    // Shown but not taken: another project or program holds it, or it uses
    // Shift alone.
    bool isRefused() const { return m_refused; }
    // The stored configuration cannot be read: the row says so and its
    // controls are off.
    bool isUnreadable() const { return m_state == StoredConfigState::Unreadable; }

    bool switchOn() const;
    bool switchEnabled() const { return m_active && !isUnreadable(); }
    bool setButtonEnabled() const { return !isUnreadable(); }

    // The configuration to store, none when the row must not write.
    std::optional<BackupConfiguration> setHotKeyEnabled(bool enabled) const;
    std::optional<BackupConfiguration> applyRecordedHotKey(quint16 keyCode, quint32 modifiers) const;

    // Stores `configuration` for the project, keeping its name, path, active
    // flag and version.
    static void store(DataManager& data, const ProjectPtr& project, const BackupConfiguration& configuration);

private:
    std::optional<BackupConfiguration> base() const;

    QString m_name;
    QString m_path;
    std::optional<QString> m_version;
    bool m_active = true;
    StoredConfigState m_state = StoredConfigState::Absent;
    std::optional<BackupConfiguration> m_configuration;
    std::optional<QString> m_hotKeyText;
    std::optional<QString> m_hotKeySpelled;
    bool m_refused = false;
};

} // namespace wisp
