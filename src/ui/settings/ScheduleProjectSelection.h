#pragma once

#include "store/Entities.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace wisp {

// One cell of the schedule's project list.
struct ScheduleProjectCell {
    QUuid id;                       // null for a missing name
    QString name;
    std::optional<QString> version; // the project's version as lists show it
    bool active = false;
    bool ticked = false;
    // A scheduled name that no project carries any more (removed or renamed).
    bool missing = false;
};

// Which projects scheduled runs back up, as the project card edits it. The
// stored list holds names: every project with a name gets a cell (two
// projects of one name share one tick), and a stored name that no project
// carries gets a ticked cell marked missing, which the user can untick.
// The stored order is kept; a new tick goes last.
class ScheduleProjectSelection {
public:
    // When the card comes on screen: the projects in store order and the stored names.
    void read(const QList<ProjectPtr>& projects, const QStringList& priorityProjects);

    QList<ScheduleProjectCell> cells() const;
    bool isTicked(const QString& name) const { return m_ticked.contains(name); }
    // The names to store, in order, without duplicates.
    QStringList selected() const { return m_selected; }

    // Ticks or unticks `name`; true when the selection changed.
    bool setTicked(const QString& name, bool ticked);

private:
    QList<ProjectPtr> m_projects;
    QStringList m_missing;  // stored names no project carried when read
    QStringList m_selected;
    QSet<QString> m_ticked; // m_selected, for lookups
};

} // namespace wisp
