/*
 * Lets the first process claim a lock file and answer later launches over a local socket.
 * tryLock() comes first, since listen() refuses without the lock; a launch that loses the lock can
 * call askPrimaryToShow() instead. The exchange is one line each way: the client sends the show
 * request, the primary replies, emits showRequested() and disconnects. The lock alone decides who
 * is primary; the socket only carries the request.
 */
#include "platform/SingleInstance.h"

#include "util/AppPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace wisp {

namespace {
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShowReply = QByteArrayLiteral("ok\n");
} // namespace

SingleInstance::SingleInstance(const QString& lockFilePath, const QString& serverName, QObject* parent)
    : QObject(parent)
    , m_lockFilePath(lockFilePath)
    , m_serverName(serverName)
{
}

SingleInstance::~SingleInstance()
{
    // The socket closes while the lock is still held, so closing cannot remove the socket file of
    // a successor that has already taken the lock.
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::defaultLockFilePath()
{
    return AppPaths::dataDirectory() + QStringLiteral("/wisp-backup.lock");
}

QString SingleInstance::defaultServerName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without an existing runtime directory the socket goes to the temporary folder, where the
    // user id keeps names apart: uid 1000 gets wisp-backup-1000.socket.
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QStringLiteral("/wisp-backup.socket");
    return QDir::tempPath() + QStringLiteral("/wisp-backup-%1.socket").arg(::getuid());
}

bool SingleInstance::tryLock()
{
    if (m_primary)
        return true;
    m_lock = std::make_unique<QLockFile>(m_lockFilePath);
    // Only a lock whose process is gone counts as stale, however old it is.
    m_lock->setStaleLockTime(0);
    // Zero means one attempt without waiting. Only LockFailedError sets m_heldByAnother, so
    // callers can tell a taken lock from one that could not be made.
    if (!m_lock->tryLock(0)) {
        const QLockFile::LockError error = m_lock->error();
        m_heldByAnother = error == QLockFile::LockFailedError;
        switch (error) {
        case QLockFile::LockFailedError: m_lockError = QStringLiteral("held by another process"); break;
        case QLockFile::PermissionError: m_lockError = QStringLiteral("permission denied"); break;
        default: m_lockError = QStringLiteral("cannot be created"); break;
        }
        m_lock.reset();
        return false;
    }
    m_primary = true;
    return true;
}

bool SingleInstance::listen()
{
    if (!m_primary)
        return false;
    if (m_server)
        return true;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    // We hold the lock, so a socket file left behind is from a dead process.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName)) {
        // Still the only instance; a second launch just cannot reach us.
        qWarning("Wisp Backup: cannot listen on %s: %s", qPrintable(m_serverName),
                 qPrintable(m_server->errorString()));
    }
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Data may come in pieces, so an incomplete line waits for the next signal; with more
            // than 64 bytes and no newline the connection is dropped.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine();
            if (line == kShowRequest) {
                socket->write(kShowReply);
                socket->flush();
                emit showRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::askPrimaryToShow(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The first process may hold the lock a moment before it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        // Each wait gets the time left, at least 1 ms, so all of them share one deadline. Only a
        // failed connection is retried, after 100 ms; once connected, a failed write or a missing
        // reply gives false.
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(kShowRequest);
            if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
                return false;
            QByteArray reply;
            while (!reply.endsWith('\n') && !deadline.hasExpired()) {
                if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                    break;
                reply += socket.readAll();
            }
            return reply == kShowReply;
        }
        QThread::msleep(100);
    }
    return false;
}

} // namespace wisp
