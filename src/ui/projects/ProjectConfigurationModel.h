#pragma once

#include "backup/BackupConfiguration.h"
#include "store/Entities.h"
#include "ui/projects/PasswordStrength.h"

#include <QDateTime>
#include <QString>

namespace wisp {

class DataManager;

// The project editor without its widgets: the working copy of one project's
// settings, the rule that enables Save, the archive-name preview and the save
// itself. Nothing reaches the store before save().
class ProjectConfigurationModel {
public:
    enum class Mode { add, edit };

    // What a press of Save came to.
    enum class SaveResult {
        saved,
        notAllowed,         // canSave() is false; nothing written
        needsFolder,        // adding without a project folder; nothing written
        duplicate,          // another project has this name and folder; nothing written
        folderUnavailable,  // the folder cannot be reached; nothing written
        storeFailed,        // the store could not be saved
    };

    // Add mode: the initial values. With a project: its name, folder, version,
    // active flag and configuration. A stored configuration that cannot be
    // read opens with every value that still reads (see configurationSalvaged()).
    ProjectConfigurationModel(Mode mode, ProjectPtr project);

    Mode mode() const { return m_mode; }
    const ProjectPtr& project() const { return m_project; }
    // The stored password at opening (empty in add mode).
    const QString& initialPassword() const { return m_initialPassword; }
    // The stored configuration did not read and was pieced together key by key.
    bool configurationSalvaged() const { return m_salvaged; }

    // ---- the working copy
    QString projectName;
    QString projectPath;
    QString projectVersion;
    bool isActive = true;
    BackupConfiguration backupConfig;
    QString confirmPassword;

    // Sets the password and rates it; the rating stays `none` until the first edit.
    void setPassword(const QString& password);
    PasswordStrength passwordStrength() const { return m_passwordStrength; }
    // A chosen project folder also names the project after it.
    void chooseProjectFolder(const QString& path);

    void addExclusion();
    void removeExclusion(int index);
    void setExclusion(int index, const QString& pattern);

    // Protection off; or, editing, the stored (non-empty) password untouched
    // with an empty confirmation; or a non-empty password typed the same twice.
    bool canSave() const;

    // The archive name the naming pattern gives at `now` (Clock's time zone),
    // with the default description. A preview only: the engine's own naming
    // rules may change the name actually written.
    QString previewFileName(const QDateTime& now) const;

    // Writes the working copy through `data`. An empty name becomes the
    // folder's name (or the untitled text) in the working copy too.
    SaveResult save(DataManager& data);
    // Removes the project, its hot key and its record (archives stay).
    void deleteProject(DataManager& data);

    QString titleKey() const;       // window title
    QString saveButtonKey() const;
    // The alert text key for a failed save; empty for saved.
    static QString saveFailureMessageKey(SaveResult result);

private:
    Mode m_mode;
    ProjectPtr m_project;
    QString m_initialPassword;
    bool m_salvaged = false;
    PasswordStrength m_passwordStrength = PasswordStrength::none;
};

} // namespace wisp
