#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace wisp {

// Acts on clicks on the app's notifications: a successful backup's
// notification shows the archive selected in the file manager, a successful
// restore's opens the restored folder. Only the user-info keys "action",
// "backupPath" and "targetPath" decide; anything else is ignored quietly.
class NotificationDelegate : public QObject {
    Q_OBJECT
public:
    // How a click is carried out; tests replace them.
    struct Actions {
        std::function<void(const QString& filePath)> revealFile;
        std::function<void(const QString& folderPath)> openFolder;
    };

    static NotificationDelegate& shared();
    static void resetForTesting();

    void setActions(Actions actions) { m_actions = std::move(actions); }

    // A click on a notification posted with `userInfo`. `completion` runs
    // exactly once, after the action, on every path.
    void didReceive(const QVariantMap& userInfo, const std::function<void()>& completion = {});

    // Notifications arriving while the app is in front still show as banners
    // with sound (the freedesktop service always shows them).
    static constexpr bool presentsWhileInFront = true;

    // The desktop's ways: the file manager shows the file selected (or its
    // folder), and the folder opens.
    static Actions desktopActions();

private:
    NotificationDelegate();
    Actions m_actions;
};

} // namespace wisp
