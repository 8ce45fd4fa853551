#pragma once

#include "backup/BackupRecord.h"
#include "restore/ProjectSnapshot.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace wisp {

// The Restore tab's project choice: every project, or one project by name.
// A value of its own, so that a project named like the all-projects text can
// still be chosen alone.
struct ProjectChoice {
    bool allProjects = true;
    QString projectName; // only when !allProjects

    static ProjectChoice all() { return {}; }
    static ProjectChoice project(const QString& name) { return {false, name}; }
    bool operator==(const ProjectChoice& other) const = default;
};

// One entry of the project picker.
struct ProjectOption {
    ProjectChoice choice;
    QString label; // "Name (3 backups)", in the interface language
    qint64 count = 0;
};

// What the Restore tab shows of the snapshot catalogue: the picker's options
// and their counts, the choice (kept valid), the snapshots of that choice and
// the selected one.
class RollbackModel {
public:
    // The catalogue (project name -> snapshots, newest first) and the
    // manager's picker names, in its order.
    void setCatalogue(QMap<QString, QList<ProjectSnapshot>> snapshots, QStringList availableProjects);

    // "All projects" first, then the available projects; labels built now.
    QList<ProjectOption> options() const;

    ProjectChoice choice() const { return m_choice; }
    void setChoice(const ProjectChoice& choice) { m_choice = choice; }
    // A project choice stays while it is offered; anything else becomes
    // every project. The selection is left alone. True when it changed.
    bool validateChoice();
    // True for a project choice without a name: the tab then asks for one.
    bool asksForAProject() const { return !m_choice.allProjects && m_choice.projectName.isEmpty(); }

    // Every project's snapshots newest first, or the chosen project's.
    QList<ProjectSnapshot> displayedSnapshots() const;

    // The selection is a copy: it survives a change of choice and a catalogue
    // reload (rows then match it by id only, so none shows as selected).
    const std::optional<ProjectSnapshot>& selectedSnapshot() const { return m_selected; }
    void select(const ProjectSnapshot& snapshot) { m_selected = snapshot; }
    bool isSelected(const ProjectSnapshot& snapshot) const { return m_selected && m_selected->id == snapshot.id; }

    // Password-protected, as far as the history tells: the first record with
    // the snapshot's archive path decides, by the configuration stored with
    // it. No record, no configuration or no password: not encrypted.
    static bool isSnapshotEncrypted(const ProjectSnapshot& snapshot, const QList<BackupRecord>& history);
    // The same answer from a table made once per history, for lists.
    void setHistory(const QList<BackupRecord>& history);
    bool isEncrypted(const ProjectSnapshot& snapshot) const { return m_encrypted.value(snapshot.backupPath, false); }

private:
    QMap<QString, QList<ProjectSnapshot>> m_snapshots;
    QStringList m_available;
    ProjectChoice m_choice;
    std::optional<ProjectSnapshot> m_selected;
    QHash<QString, bool> m_encrypted; // archive path -> password-protected
};

} // namespace wisp
