/*
 * Turns the user info of a clicked notification into one of two desktop actions, both held as
 * replaceable functions. didReceive() reads the action name, then the one path that belongs to it,
 * and hands that path to the matching function. The single instance is made on first use and
 * starts with desktopActions().
 */
#include "app/NotificationDelegate.h"

#include "platform/FileReveal.h"

#include <QDesktopServices>
#include <QUrl>

namespace wisp {

namespace {

NotificationDelegate*& instanceSlot()
{
    static NotificationDelegate* instance = nullptr;
    return instance;
}

} // namespace

NotificationDelegate& NotificationDelegate::shared()
{
    auto& slot = instanceSlot();
    if (!slot)
        slot = new NotificationDelegate();
    return *slot;
}

// References obtained from shared() dangle after this. The next shared() builds a new instance, so
// actions set with setActions() are gone too.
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
        [](const QString& file) { FileRevealer::shared().reveal(file); },
        [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); },
    };
}

void NotificationDelegate::didReceive(const QVariantMap& userInfo, const std::function<void()>& completion)
{
    const QVariant action = userInfo.value(QStringLiteral("action"));
    // The type must be exactly QString: a number, which toString() would convert, is ignored.
    if (action.typeId() == QMetaType::QString) {
        const QString text = action.toString();
        if (text == QLatin1String("open_backup")) {
            const QVariant path = userInfo.value(QStringLiteral("backupPath"));
            // Calling an empty std::function throws, so an unset action is skipped.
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
