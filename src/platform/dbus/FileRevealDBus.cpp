/*
 * Shows files and folders in the desktop's file manager through the org.freedesktop.FileManager1
 * bus service, and opens a URL instead when that fails. reveal() and openFolder() clean the path
 * and differ in the bus method and the fallback; both go through callFileManager(), which returns
 * without waiting for the answer. openPath() skips the bus and goes straight to the URL opener.
 */
#include "platform/dbus/FileRevealDBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace wisp {

namespace {
FileRevealer* g_testRevealer = nullptr;
}

FileRevealer& FileRevealer::shared()
{
    static FileRevealDBus revealer;
    return g_testRevealer ? *g_testRevealer : revealer;
}

void FileRevealer::setSharedForTesting(FileRevealer* revealer) { g_testRevealer = revealer; }

FileRevealDBus::FileRevealDBus(int timeoutMs, UrlOpener openUrl, std::optional<QDBusConnection> connection)
    : m_timeoutMs(timeoutMs), m_openUrl(std::move(openUrl)), m_connection(std::move(connection))
{
    if (!m_openUrl)
        m_openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

QString FileRevealDBus::fallbackFolder(const QString& path)
{
    // Cleaning drops a trailing slash, so "/home/a/docs/" gives "/home/a"; uncleaned, QFileInfo
    // would return the folder itself as the parent.
    const QFileInfo info(QDir::cleanPath(path));
    const QString parent = info.absolutePath();
    return parent.isEmpty() ? QDir::rootPath() : parent;
}

void FileRevealDBus::reveal(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    callFileManager(QStringLiteral("ShowItems"), clean, QUrl::fromLocalFile(fallbackFolder(clean)));
}

void FileRevealDBus::openFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    callFileManager(QStringLiteral("ShowFolders"), clean, QUrl::fromLocalFile(clean));
}

void FileRevealDBus::openPath(const QString& path) { m_openUrl(QUrl::fromLocalFile(QDir::cleanPath(path))); }

void FileRevealDBus::callFileManager(const QString& method, const QString& path, const QUrl& fallback)
{
    // Copied so that the reply handler does not need this object, which may be gone by then.
    const UrlOpener openUrl = m_openUrl;
    QDBusConnection bus = m_connection ? *m_connection : QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openUrl(fallback);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The application owns the watcher, so the fallback can still run after the revealer is
    // destroyed.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, m_timeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [openUrl, fallback](QDBusPendingCallWatcher* w) {
        // A missing service, a refused call and a timeout all arrive here as errors, so each opens
        // the fallback.
        if (w->isError())
            openUrl(fallback);
        w->deleteLater();
    });
}

} // namespace wisp
