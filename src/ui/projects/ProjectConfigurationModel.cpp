/*
 * Holds the editor's working copy of a project and decides whether and how it reaches the store.
 * The constructor fills the public fields from the project, the widgets then change them directly
 * or through the setters, and canSave() judges the result. save() asks canSave() again, fills in
 * missing values, and then adds or updates through DataManager. Failures come back as a
 * SaveResult, which saveFailureMessageKey() turns into a text key.
 */
#include "ui/projects/ProjectConfigurationModel.h"

#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "util/Clock.h"

#include <QUrl>

namespace wisp {

namespace {

// Compares in composed form, so "é" typed as one code point equals "e" plus a combining accent.
// Different keyboards or input methods can produce either for the same password.
bool sameText(const QString& a, const QString& b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// "/home/me/Site" gives "Site"; a path that ends in a slash gives an empty name.
QString lastPathComponent(const QString& path) { return QUrl::fromLocalFile(path).fileName(); }

} // namespace

ProjectConfigurationModel::ProjectConfigurationModel(Mode mode, ProjectPtr project)
    : m_mode(mode), m_project(std::move(project))
{
    if (!m_project)
        return;
    projectName = m_project->name.value_or(QString());
    projectPath = m_project->path.value_or(QString());
    projectVersion = m_project->version.value_or(QString());
    isActive = m_project->isActive;
    // Readable settings are taken whole and unreadable ones are salvaged. In any other state
    // backupConfig keeps its initial values.
    const StoredBackupConfiguration stored = storedBackupConfiguration(*m_project);
    if (stored.state == StoredConfigState::Readable) {
        backupConfig = *stored.configuration;
    } else if (stored.state == StoredConfigState::Unreadable) {
        // Opening with the initial values would let Save write them over the
        // password, destination, exclusions and hot key the user still has.
        backupConfig = BackupConfiguration::salvage(*m_project->backupConfigData);
        m_salvaged = true;
    }
    // Taken after loading or salvaging, so a recovered password also counts as the stored one in
    // canSave(). The strength is not rated here.
    m_initialPassword = backupConfig.password;
}

void ProjectConfigurationModel::setPassword(const QString& password)
{
    // m_initialPassword stays as it was, because canSave() needs it to tell an untouched password
    // from a changed one.
    backupConfig.password = password;
    m_passwordStrength = evaluatePasswordStrength(password);
}

void ProjectConfigurationModel::chooseProjectFolder(const QString& path)
{
    projectPath = path;
    projectName = lastPathComponent(path);
}

// Adds a blank row for the user to fill in through setExclusion().
void ProjectConfigurationModel::addExclusion() { backupConfig.customExclusions.append(QString()); }

void ProjectConfigurationModel::removeExclusion(int index)
{
    // An index outside the list is ignored, here and in setExclusion().
    if (index >= 0 && index < backupConfig.customExclusions.size())
        backupConfig.customExclusions.removeAt(index);
}

void ProjectConfigurationModel::setExclusion(int index, const QString& pattern)
{
    if (index >= 0 && index < backupConfig.customExclusions.size())
        backupConfig.customExclusions[index] = pattern;
}

bool ProjectConfigurationModel::canSave() const
{
    if (!backupConfig.usePassword)
        return true;
    // Keeping the stored password needs one: protection on with an empty
    // password would badge unencrypted archives as encrypted.
    if (m_mode == Mode::edit && !m_initialPassword.isEmpty() && sameText(backupConfig.password, m_initialPassword)
        && confirmPassword.isEmpty())
        return true;
    // With "abc" stored, changing it to "abcd" is refused while the confirmation is empty and
    // accepted once that reads "abcd" too. In add mode this is the only way to save with
    // protection on.
    return !backupConfig.password.isEmpty() && sameText(backupConfig.password, confirmPassword);
}

QString ProjectConfigurationModel::previewFileName(const QDateTime& now) const
{
    // 5 March 2024, 14:07 gives "2024-03-05_1407": the first 10 characters are the date, the last
    // 4 the time.
    const QString stamp = now.toTimeZone(Clock::timeZone()).toString(QStringLiteral("yyyy-MM-dd_HHmm"));
    QString namePart = projectName.isEmpty() ? QStringLiteral("ProjectName") : projectName;
    if (!projectVersion.isEmpty())
        namePart += QStringLiteral(" v") + projectVersion;
    QString name = backupConfig.namingPattern;
    name.replace(QStringLiteral("{ProjectName}"), namePart);
    name.replace(QStringLiteral("{Date}"), stamp.left(10));
    name.replace(QStringLiteral("{Time}"), stamp.right(4));
    // Without a description the underscore before the token goes too, so no separator is left
    // hanging. "{ProjectName}_{Date}_{Description}" for Site, version 1.2, gives "Site
    // v1.2_2024-03-05.zip".
    if (!backupConfig.defaultDescription.isEmpty())
        name.replace(QStringLiteral("{Description}"), backupConfig.defaultDescription);
    else
        name.replace(QStringLiteral("_{Description}"), QString());
    return name + QStringLiteral(".zip");
}

ProjectConfigurationModel::SaveResult ProjectConfigurationModel::save(DataManager& data)
{
    if (!canSave())
        return SaveResult::notAllowed;
    QString path = projectPath;
    // A cleared folder field falls back to the stored folder when there is a project. The working
    // copy's projectPath is left as it is.
    if (path.isEmpty() && m_project)
        path = m_project->path.value_or(QString());
    // No folder, no project: the store's access check would ask about an empty path.
    if (m_mode == Mode::add && path.isEmpty())
        return SaveResult::needsFolder;
    // Written to the working copy and not to a local, so the editor can show the name that was
    // used.
    if (projectName.isEmpty())
        projectName = path.isEmpty() ? localized(QStringLiteral("untitled_project")) : lastPathComponent(path);
    const QString trimmedVersion = projectVersion.trimmed();
    // A version of blanks only is stored as no version, and " 1.2 " as "1.2".
    const std::optional<QString> version =
        trimmedVersion.isEmpty() ? std::nullopt : std::optional<QString>(trimmedVersion);

    if (m_mode == Mode::add) {
        switch (data.addProject(projectName, path, version, backupConfig, isActive)) {
        case ProjectSaveOutcome::saved: return SaveResult::saved;
        case ProjectSaveOutcome::duplicate: return SaveResult::duplicate;
        case ProjectSaveOutcome::folderUnavailable: return SaveResult::folderUnavailable;
        case ProjectSaveOutcome::storeFailed: break;
        }
        return SaveResult::storeFailed;
    }
    if (!m_project)
        return SaveResult::storeFailed;
    // Renamed or moved onto another project: the start-up clean-up would
    // later remove one of the two as a duplicate.
    const bool sameAsStored = m_project->name == projectName && m_project->path == path;
    // The check is skipped when name and folder are unchanged, because the project's own record
    // has that same pair. A project stored without a name or path compares as different, so it is
    // checked.
    if (!sameAsStored && data.projectExists(projectName, path))
        return SaveResult::duplicate;
    // Any outcome but saved is reported as storeFailed here, unlike in add mode, where each
    // outcome has its own result.
    return data.updateProject(m_project, projectName, path, version, isActive, backupConfig) == ProjectSaveOutcome::saved
        ? SaveResult::saved
        : SaveResult::storeFailed;
}

void ProjectConfigurationModel::deleteProject(DataManager& data)
{
    if (m_project)
        data.deleteProject(m_project);
}

QString ProjectConfigurationModel::titleKey() const
{
    return m_mode == Mode::edit ? QStringLiteral("edit_project_title") : QStringLiteral("add_project_title");
}

// In add mode the button shares its key with the window title.
QString ProjectConfigurationModel::saveButtonKey() const
{
    return m_mode == Mode::edit ? QStringLiteral("save_changes") : QStringLiteral("add_project_title");
}

QString ProjectConfigurationModel::saveFailureMessageKey(SaveResult result)
{
    switch (result) {
    case SaveResult::duplicate: return QStringLiteral("alert_save_failed_duplicate");
    case SaveResult::folderUnavailable: return QStringLiteral("alert_save_failed_folder");
    case SaveResult::storeFailed: return QStringLiteral("alert_save_failed_store");
    case SaveResult::needsFolder: return QStringLiteral("alert_choose_folder_message");
    case SaveResult::notAllowed: return QStringLiteral("alert_password_mismatch_message");
    case SaveResult::saved: break;
    }
    // Reached for saved only, which has no message.
    return QString();
}

} // namespace wisp
