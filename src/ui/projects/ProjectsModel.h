#pragma once

#include "store/Entities.h"
#include "ui/common/ProjectTexts.h"
#include "ui/common/Tints.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace wisp {

// When the project was last backed up, as its row shows it: the
// "projects_never_backed_up" text, "time_just_now" within a second of `now`,
// else the last backup's short date and short time.
QString lastBackupText(const Project& project, const QDateTime& now);

// What one row of the Projects tab shows.
struct ProjectRowContent {
    ProjectPtr project;
    ProjectTexts texts;   // name, version, path, hot key, encrypted
    bool active = false;
    QString statusSymbol; // "checkmark.circle.fill" / "pause.circle.fill"
    QString statusText;   // "projects_active_status" / "projects_inactive_status"
    Tint statusTint = Tint::Green;
    QString lastBackup;   // the whole "Last Backup: …" line

    static ProjectRowContent of(const ProjectPtr& project, const QDateTime& now);
};

// What the Projects tab shows of the project list: the rows in the store's
// order (newest created first) and the two totals of its header.
class ProjectsModel {
public:
    void setProjects(QList<ProjectPtr> projects) { m_projects = std::move(projects); }
    const QList<ProjectPtr>& projects() const { return m_projects; }
    bool isEmpty() const { return m_projects.isEmpty(); }
    int totalCount() const { return int(m_projects.size()); }
    int activeCount() const;
    QList<ProjectRowContent> rows(const QDateTime& now) const;

private:
    QList<ProjectPtr> m_projects;
};

} // namespace wisp
