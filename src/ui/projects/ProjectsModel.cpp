/*
 * Computes the display content of project rows from the stored entities, without touching a
 * widget. A caller sets the project list, then asks for the rows with one `now`, which is handed
 * down through each row to its backup text, so a whole list is built against a single moment.
 * Projects are dereferenced unchecked: the list must hold no null pointer.
 */
#include "ui/projects/ProjectsModel.h"

#include "store/LanguageManager.h"
#include "util/DateTextFormatter.h"
#include "util/SafeFormatter.h"

#include <algorithm>
#include <cstdlib>

namespace wisp {

QString lastBackupText(const Project& project, const QDateTime& now)
{
    if (!project.lastBackupDate)
        return localized(QStringLiteral("projects_never_backed_up"));
    // msecsTo() is signed; the absolute value lets a date slightly ahead of `now` count too. 999
    // ms either way gives the "just now" text, 1000 ms the date.
    if (std::abs(project.lastBackupDate->msecsTo(now)) < 1000)
        return localized(QStringLiteral("time_just_now"));
    return DateTextFormatter::shortDateShortTime(*project.lastBackupDate);
}

ProjectRowContent ProjectRowContent::of(const ProjectPtr& project, const QDateTime& now)
{
    ProjectRowContent row;
    row.project = project;
    row.texts = ProjectTexts::of(*project);
    row.active = project->isActive;
    row.statusSymbol = row.active ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("pause.circle.fill");
    row.statusText = localized(row.active ? QStringLiteral("projects_active_status")
                                          : QStringLiteral("projects_inactive_status"));
    row.statusTint = row.active ? Tint::Green : Tint::Red;
    row.lastBackup = format(localized(QStringLiteral("Last Backup: %@")), lastBackupText(*project, now));
    return row;
}

int ProjectsModel::activeCount() const
{
    return int(std::count_if(m_projects.begin(), m_projects.end(), [](const ProjectPtr& p) { return p->isActive; }));
}

QList<ProjectRowContent> ProjectsModel::rows(const QDateTime& now) const
{
    QList<ProjectRowContent> out;
    for (const ProjectPtr& project : m_projects)
        out << ProjectRowContent::of(project, now);
    return out;
}

} // namespace wisp
