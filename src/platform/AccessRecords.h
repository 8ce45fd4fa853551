#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace wisp {

// Lasting access to a folder the user chose: a record (bytes) made when the
// folder is chosen and resolved again after a restart. Resolving tells where
// the folder is and whether the record still names that same folder
// ("stale" when another folder now stands at the path). Access to a resolved
// folder is started and stopped in balanced pairs.
class AccessRecords {
public:
    struct Resolution {
        QString path;       // absolute path of the folder
        bool isStale = false;
    };

    virtual ~AccessRecords() = default;

    // The record of an existing file or folder; none with `error` set otherwise.
    virtual std::optional<QByteArray> makeRecord(const QString& path, QString* error) = 0;
    // Where the record leads; none with `error` set when it cannot be read or
    // nothing exists at its path any more.
    virtual std::optional<Resolution> resolve(const QByteArray& record, QString* error) = 0;
    // Starts access to a resolved path; false when the folder cannot be used.
    // Every successful start adds one to the path's count.
    virtual bool startAccessing(const QString& path) = 0;
    // Ends one started access (never below zero).
    virtual void stopAccessing(const QString& path) = 0;
    // How many started accesses of the path are not stopped yet.
    virtual int accessCount(const QString& path) const = 0;

    // The process's implementation (the file-system one unless a test set another).
    static AccessRecords& shared();
    // Tests: use `records` (not owned; null restores the default).
    static void setSharedForTesting(AccessRecords* records);
};

} // namespace wisp
