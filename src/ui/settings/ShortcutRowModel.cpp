/*
 * Turns a project and its hot key's registration state into the values of one row, and prepares
 * the configuration an edit would store. The constructor copies what it needs, so a row does not
 * follow later changes of the project. The edit methods return a changed copy, and nothing is
 * saved until it is passed to store().
 */
#include "ui/settings/ShortcutRowModel.h"

#include "store/DataManager.h"
#include "ui/common/ProjectTexts.h"

namespace wisp {

ShortcutRowModel::ShortcutRowModel(const Project& project, HotKeyManager::RegistrationState registration)
{
    const ProjectTexts texts = ProjectTexts::of(project);
    m_name = texts.name;
    m_path = texts.path;
    m_version = texts.version;
    m_active = project.isActive;
    m_hotKeyText = texts.hotKey;
    m_hotKeySpelled = texts.hotKeySpelled;
    // The state is kept beside the configuration because base() must tell a missing configuration
    // from an unreadable one.
    StoredBackupConfiguration stored = storedBackupConfiguration(project);
    m_state = stored.state;
    m_configuration = std::move(stored.configuration);
    // A refusal only matters while the row shows the combination.
    m_refused = m_hotKeyText && registration == HotKeyManager::RegistrationState::Refused;
}

QString ShortcutRowModel::folderSymbol() const
{
    return m_active ? QStringLiteral("folder.fill") : QStringLiteral("folder");
}

bool ShortcutRowModel::switchOn() const { return m_configuration && m_configuration->hotKeyEnabled; }

// The starting point for an edit. An unreadable configuration gives none, and both edit methods
// pass that on, so the caller has nothing to store.
std::optional<BackupConfiguration> ShortcutRowModel::base() const
{
    switch (m_state) {
    case StoredConfigState::Absent: return BackupConfiguration{};
    case StoredConfigState::Readable: return m_configuration;
    case StoredConfigState::Unreadable: break;
    }
    return std::nullopt;
}

std::optional<BackupConfiguration> ShortcutRowModel::setHotKeyEnabled(bool enabled) const
{
    std::optional<BackupConfiguration> configuration = base();
    if (configuration)
        configuration->hotKeyEnabled = enabled;
    return configuration;
}

// Recording also switches the hot key on, even if it was off before.
std::optional<BackupConfiguration> ShortcutRowModel::applyRecordedHotKey(quint16 keyCode, quint32 modifiers) const
{
    std::optional<BackupConfiguration> configuration = base();
    if (configuration) {
        configuration->hotKeyEnabled = true;
        configuration->hotKeyModifiers = modifiers;
        configuration->hotKeyKeyCode = keyCode;
    }
    return configuration;
}

// A null project is ignored. The project's own version is handed back unchanged.
void ShortcutRowModel::store(DataManager& data, const ProjectPtr& project, const BackupConfiguration& configuration)
{
    if (project)
        data.updateProject(project, std::nullopt, std::nullopt, project->version, std::nullopt, configuration);
}

} // namespace wisp
