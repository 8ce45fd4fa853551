/*
 * Works through a fixed list of projects with one BackUpNow, moving on only when the current
 * project reports finished or cancelled. start() records the chain in a static pointer that
 * running() reads and that blocks a second start. step() clears that pointer, emits finished() and
 * schedules the deletion once the list is used up.
 */
#include "ui/dashboard/RiskyBackupChain.h"

#include "ui/common/BackUpNow.h"

#include <QPointer>

namespace wisp {

namespace {

QPointer<RiskyBackupChain>& current()
{
    static QPointer<RiskyBackupChain> chain;
    return chain;
}

} // namespace

RiskyBackupChain* RiskyBackupChain::start(const QList<ProjectPtr>& projects, const ViewEnvironment& env,
                                          BackupStarter* starter)
{
    if (current() || projects.isEmpty())
        return nullptr;
    auto* chain = new RiskyBackupChain(projects, env, starter);
    // Recorded before the first step: if no project can be triggered, step(0) runs to the end at
    // once and must find the pointer set so that its clearing lasts.
    current() = chain;
    chain->step(0);
    return chain;
}

RiskyBackupChain* RiskyBackupChain::running() { return current(); }

RiskyBackupChain::RiskyBackupChain(QList<ProjectPtr> projects, const ViewEnvironment& env, BackupStarter* starter)
    : m_projects(std::move(projects)), m_backUp(new BackUpNow(env, BackUpNow::Caller::Card, starter, this))
{
    auto next = [this](const ProjectPtr& project, bool backedUp) {
        if (m_index < 0 || m_index >= m_projects.size() || m_projects.at(m_index) != project)
            return; // a press elsewhere on the same object, not this chain's step
        emit projectDone(project, backedUp);
        step(m_index + 1);
    };
    connect(m_backUp, &BackUpNow::finished, this, next);
    connect(m_backUp, &BackUpNow::cancelled, this, [next](const ProjectPtr& project) { next(project, false); });
}

RiskyBackupChain::~RiskyBackupChain() = default;

void RiskyBackupChain::step(int index)
{
    m_index = index;
    while (m_index < m_projects.size()) {
        // A project whose own back-up is already under way is not started twice.
        if (m_backUp->trigger(m_projects.at(m_index)))
            return;
        emit projectDone(m_projects.at(m_index), false);
        ++m_index;
    }
    current() = nullptr;
    emit finished();
    // Not a plain delete, since step() can be running inside a signal of m_backUp, a child of this
    // object.
    deleteLater();
}

} // namespace wisp
