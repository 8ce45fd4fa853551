/*
 * Holds one process-wide batch function that install() replaces and run() forwards to; with none
 * installed, run() returns without ever calling `done`.
 */
#include "store/ProjectBatchBackup.h"

namespace wisp {

namespace {

ProjectBatchBackup::Run& installed()
{
    static ProjectBatchBackup::Run run;
    return run;
}

} // namespace

void ProjectBatchBackup::install(Run run) { installed() = std::move(run); }

bool ProjectBatchBackup::isInstalled() { return bool(installed()); }

void ProjectBatchBackup::run(const QList<ProjectPtr>& projects, const std::optional<QString>& description, Done done)
{
    if (installed())
        installed()(projects, description, std::move(done));
}

} // namespace wisp
