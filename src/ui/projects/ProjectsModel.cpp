#include "ui/projects/ProjectsModel.h"

#include "store/LanguageManager.h"
#include "util/Clock.h"

#include <QLocale>

#include <algorithm>

namespace wisp {

QString lastBackupText(const Project& project, const QDateTime& now)
{
    if (!project.lastBackupDate)
        return localized(QStringLiteral("projects_never_backed_up"));
    if (std::abs(project.lastBackupDate->msecsTo(now)) < 1000)
        return localized(QStringLiteral("time_just_now"));
    return QLocale::system().toString(project.lastBackupDate->toTimeZone(Clock::timeZone()), QLocale::ShortFormat);
}

int ProjectsModel::activeCount() const
{
    return int(std::count_if(m_projects.begin(), m_projects.end(), [](const ProjectPtr& p) { return p->isActive; }));
}

} // namespace wisp
