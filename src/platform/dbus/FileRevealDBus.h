#pragma once

#include "platform/FileReveal.h"

#include <QDBusConnection>
#include <QUrl>

#include <functional>
#include <optional>

namespace wisp {

// Reveals through org.freedesktop.FileManager1.ShowItems (folders through
// ShowFolders) on the session bus; when the call fails or takes longer than
// the time limit, opens the folder that holds the item (the folder itself)
// instead.
class FileRevealDBus final : public FileRevealer {
public:
    using UrlOpener = std::function<void(const QUrl&)>;

    // `openUrl` is the fallback (QDesktopServices::openUrl when empty);
    // `connection` the bus to call on (the session bus when empty).
    explicit FileRevealDBus(int timeoutMs = 3000, UrlOpener openUrl = {},
                            std::optional<QDBusConnection> connection = std::nullopt);
    void reveal(const QString& path) override;
    void openFolder(const QString& path) override;
    void openPath(const QString& path) override;

    // The folder opened when the file manager cannot show the item: the
    // item's parent folder.
    static QString fallbackFolder(const QString& path);

private:
    // Calls the file manager's `method` with `path`; opens `fallback` when it fails.
    void callFileManager(const QString& method, const QString& path, const QUrl& fallback);

    int m_timeoutMs;
    UrlOpener m_openUrl;
    std::optional<QDBusConnection> m_connection;
};

} // namespace wisp
