#pragma once

#include "platform/FileReveal.h"

#include <QUrl>

#include <functional>

namespace wisp {

// Reveals through org.freedesktop.FileManager1.ShowItems on the session bus;
// when the call fails or takes longer than the time limit, opens the folder
// that holds the item instead.
class FileRevealDBus final : public FileRevealer {
public:
    using UrlOpener = std::function<void(const QUrl&)>;

    // `openUrl` is the fallback (QDesktopServices::openUrl when empty).
    explicit FileRevealDBus(int timeoutMs = 3000, UrlOpener openUrl = {});
    void reveal(const QString& path) override;

    // The folder opened when the file manager cannot show the item: the
    // item's parent folder.
    static QString fallbackFolder(const QString& path);

private:
    int m_timeoutMs;
    UrlOpener m_openUrl;
};

} // namespace wisp
