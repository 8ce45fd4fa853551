#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace wisp {

// One running Wisp Backup per user: the first process holds a lock file in
// the data folder and listens on a local socket; a later one finds the lock
// taken, asks the first to show its popover and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    SingleInstance(const QString& lockFilePath, const QString& serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "<data folder>/wisp-backup.lock".
    static QString defaultLockFilePath();
    // A socket in $XDG_RUNTIME_DIR (else the temporary folder, named per user).
    static QString defaultServerName();

    // Takes the lock (a lock left by a process that no longer runs is taken
    // over) and starts listening. False when another running process has it.
    bool tryBecomePrimary() { return tryLock() && listen(); }
    // The two halves: the lock (needs no application object) and the
    // listening socket (needs the event loop's application object).
    bool tryLock();
    bool listen();
    bool isPrimary() const { return m_primary; }
    // After a failed tryLock(): whether a running process holds the lock
    // (false when the lock file could not be made at all, see lockError()).
    bool lockHeldByAnother() const { return m_heldByAnother; }
    QString lockError() const { return m_lockError; }

    // From a second process: asks the primary one to show its popover and
    // waits for its answer. False when none answered within `timeoutMs`.
    bool askPrimaryToShow(int timeoutMs = 3000);

signals:
    // The primary process was asked by another launch to show itself.
    void showRequested();

private:
    void onNewConnection();

    QString m_lockFilePath;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_primary = false;
    bool m_heldByAnother = false;
    QString m_lockError;
};

} // namespace wisp
