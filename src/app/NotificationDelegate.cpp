#include "app/NotificationDelegate.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

namespace wisp {

namespace {

NotificationDelegate*& instanceSlot()
{
    static NotificationDelegate* instance = nullptr;
    return instance;
}

void openFolderOf(const QString& filePath)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

void revealInFileManager(const QString& filePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(filePath);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [filePath](QDBusPendingCallWatcher* w) {
        if (w->isError())
            openFolderOf(filePath);
        w->deleteLater();
    });
}

} // namespace

NotificationDelegate& NotificationDelegate::shared()
{
    auto& slot = instanceSlot();
    if (!slot)
        slot = new NotificationDelegate();
    return *slot;
}

void NotificationDelegate::resetForTesting()
{
    auto& slot = instanceSlot();
    delete slot;
    slot = nullptr;
}

NotificationDelegate::NotificationDelegate()
    : m_actions(desktopActions())
{
}

NotificationDelegate::Actions NotificationDelegate::desktopActions()
{
    return Actions{
        revealInFileManager,
        [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); },
    };
}

void NotificationDelegate::didReceive(const QVariantMap& userInfo, const std::function<void()>& completion)
{
    const QVariant action = userInfo.value(QStringLiteral("action"));
    if (action.typeId() == QMetaType::QString) {
        const QString text = action.toString();
        if (text == QLatin1String("open_backup")) {
            const QVariant path = userInfo.value(QStringLiteral("backupPath"));
            if (path.typeId() == QMetaType::QString && m_actions.revealFile)
                m_actions.revealFile(path.toString());
        } else if (text == QLatin1String("open_folder")) {
            const QVariant path = userInfo.value(QStringLiteral("targetPath"));
            if (path.typeId() == QMetaType::QString && m_actions.openFolder)
                m_actions.openFolder(path.toString());
        }
    }
    if (completion)
        completion();
}

} // namespace wisp
