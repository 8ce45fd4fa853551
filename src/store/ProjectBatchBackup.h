#pragma once

#include "store/Entities.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace wisp {

// What the registry's backup sessions need of the backup engine, which sits
// above it: the projects backed up one after another, each with its own
// configuration and the same description. The shell installs the engine's
// batch run at start-up; until then no session can run.
class ProjectBatchBackup {
public:
    // Gets the projects whose backup succeeded, in list order.
    using Done = std::function<void(const QList<ProjectPtr>& succeeded)>;
    using Run = std::function<void(const QList<ProjectPtr>& projects, const std::optional<QString>& description,
                                   Done done)>;

    // Installs the batch run (an empty function uninstalls it).
    static void install(Run run);
    static bool isInstalled();
    // Starts the installed batch run; `done` follows when it ends. Does
    // nothing when none is installed.
    static void run(const QList<ProjectPtr>& projects, const std::optional<QString>& description, Done done);
};

} // namespace wisp
