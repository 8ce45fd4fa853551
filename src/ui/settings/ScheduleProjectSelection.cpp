/*
 * Holds an edited list of names alongside a set of the same names, and turns them into cells for
 * display. read() replaces all state; setTicked() then changes the list and the set together, and
 * cells() combines them with the projects and missing names kept since the last read.
 */
#include "ui/settings/ScheduleProjectSelection.h"

#include "store/ProjectHelpers.h"

namespace wisp {

void ScheduleProjectSelection::read(const QList<ProjectPtr>& projects, const QStringList& priorityProjects)
{
    m_projects.clear();
    QSet<QString> carried;
    for (const ProjectPtr& project : projects) {
        if (!project || !project->name)
            continue; // a project without a name cannot be chosen
        m_projects << project;
        carried.insert(*project->name);
    }
    m_selected.clear();
    m_ticked.clear();
    m_missing.clear();
    for (const QString& name : priorityProjects) {
        // A repeated stored name keeps its first place only: A, B, A becomes A, B.
        if (m_ticked.contains(name))
            continue;
        m_selected << name;
        m_ticked.insert(name);
        if (!carried.contains(name))
            m_missing << name;
    }
}

QList<ScheduleProjectCell> ScheduleProjectSelection::cells() const
{
    QList<ScheduleProjectCell> cells;
    for (const ProjectPtr& project : m_projects) {
        ScheduleProjectCell cell;
        cell.id = project->id;
        cell.name = *project->name;
        cell.version = displayVersion(*project);
        cell.active = project->isActive;
        cell.ticked = isTicked(cell.name);
        cells << cell;
    }
    // m_missing changes only in read(), so a missing name that is unticked keeps its cell and can
    // be ticked again.
    for (const QString& name : m_missing) {
        ScheduleProjectCell cell;
        cell.name = name;
        cell.ticked = isTicked(name);
        cell.missing = true;
        cells << cell;
    }
    return cells;
}

bool ScheduleProjectSelection::setTicked(const QString& name, bool ticked)
{
    if (ticked == isTicked(name))
        return false;
    if (ticked) {
        m_selected << name;
        m_ticked.insert(name);
    } else {
        m_selected.removeAll(name);
        m_ticked.remove(name);
    }
    return true;
}

} // namespace wisp
