#pragma once

#include "platform/FileReveal.h"

#include <QDBusConnection>
#include <QUrl>

#include <functional>
#include <optional>

namespace wisp {

// Reveals through org.freedesktop.FileManager1.ShowItems on the session bus;
// when the call fails or takes longer than the time limit, opens the folder
// that holds the item instead.
class FileRevealDBus final : public FileRevealer {
public:
    using UrlOpener = std::function<void(const QUrl&)>;

    // `openUrl` is the fallback (QDesktopServices::openUrl when empty);
    // `connection` the bus to call on (the session bus when empty).
    explicit FileRevealDBus(int timeoutMs = 3000, UrlOpener openUrl = {},
                            std::optional<QDBusConnection> connection = std::nullopt);
    void reveal(const QString& path) override;

    // The folder opened when the file manager cannot show the item: the
    // item's parent folder.
    static QString fallbackFolder(const QString& path);

private:
    int m_timeoutMs;
    UrlOpener m_openUrl;
    std::optional<QDBusConnection> m_connection;
};

} // namespace wisp
