#pragma once

#include "store/ManagedObjectContext.h"

#include <QString>

#include <functional>
#include <memory>

namespace wisp {

// The object store "Wisp_Backup": a SQLite file "Wisp_Backup.sqlite" in the
// app's data folder holding the Project, BackupSession and CodingActivity
// records, reached through one context on the GUI thread.
class PersistenceController {
public:
    // The process's store, opened on first use. A store that cannot be opened
    // ends the process with "Unresolved error <error>, <details>" and exit
    // status 1, through the installed way out (installOpenFailure), and
    // leaves the file untouched.
    static PersistenceController& shared();
    // How the process ends when the shared store cannot be opened: `leave`
    // gets the message and must not return (the shell installs its quit
    // road, which lets work in the background end first). None installed:
    // the message on stderr and exit(1).
    using OpenFailure = std::function<void(const QString& message)>;
    static void installOpenFailure(OpenFailure leave);
    // Tests: close the shared store so the next use opens it again.
    static void resetForTesting();

    // Opens (creating when missing) the store at `path`; null with `error`
    // set ("Unresolved error …") when the file is not a usable store.
    static std::unique_ptr<PersistenceController> open(const QString& path, QString* error);
    static QString defaultStorePath();

    ~PersistenceController();
    ManagedObjectContext& viewContext() { return *m_context; }
    QString storePath() const { return m_path; }

private:
    PersistenceController() = default;
    QString m_path;
    QString m_connectionName;
    std::unique_ptr<ManagedObjectContext> m_context;
};

} // namespace wisp
