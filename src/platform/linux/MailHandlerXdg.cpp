/*
 * Finds the desktop's default program for mail links, tells whether it is a browser, and opens
 * such links. The lookup runs xdg-mime without blocking and gives the first line it prints, or an
 * empty string on failure. isBrowser() tries a fixed list of ids first and then the categories in
 * the program's desktop entry.
 */
#include "platform/MailHandler.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

namespace wisp {

// The match is exact and case-sensitive and includes the suffix: "firefox" alone is not found.
bool MailHandler::isKnownBrowserId(const QString& desktopId)
{
    // The browsers that register for mailto: links when asked to be the
    // default browser (distribution packages and Flatpak ids).
    static const QSet<QString> browsers = {
        QStringLiteral("firefox.desktop"),
        QStringLiteral("firefox-esr.desktop"),
        QStringLiteral("org.mozilla.firefox.desktop"),
        QStringLiteral("firefox-developer-edition.desktop"),
        QStringLiteral("firefox-nightly.desktop"),
        QStringLiteral("google-chrome.desktop"),
        QStringLiteral("google-chrome-beta.desktop"),
        QStringLiteral("google-chrome-unstable.desktop"),
        QStringLiteral("com.google.Chrome.desktop"),
        QStringLiteral("chromium.desktop"),
        QStringLiteral("chromium-browser.desktop"),
        QStringLiteral("org.chromium.Chromium.desktop"),
        QStringLiteral("brave-browser.desktop"),
        QStringLiteral("brave-browser-nightly.desktop"),
        QStringLiteral("com.brave.Browser.desktop"),
        QStringLiteral("microsoft-edge.desktop"),
        QStringLiteral("microsoft-edge-beta.desktop"),
        QStringLiteral("com.microsoft.Edge.desktop"),
        QStringLiteral("opera.desktop"),
        QStringLiteral("com.opera.Opera.desktop"),
        QStringLiteral("vivaldi-stable.desktop"),
        QStringLiteral("com.vivaldi.Vivaldi.desktop"),
        QStringLiteral("yandex-browser.desktop"),
        QStringLiteral("yandex-browser-beta.desktop"),
        QStringLiteral("epiphany.desktop"),
        QStringLiteral("org.gnome.Epiphany.desktop"),
        QStringLiteral("org.kde.falkon.desktop"),
        QStringLiteral("org.qutebrowser.qutebrowser.desktop"),
    };
    return browsers.contains(desktopId);
}

// The first Categories key in the main group decides. "Network;WebBrowser;" gives true, while
// "Network;WebBrowser;Email;" gives false, because a program that also handles mail is a proper
// target for mail links.
bool MailHandler::desktopEntryIsBrowser(const QString& entryText)
{
    bool inMainGroup = false;
    const QStringList lines = entryText.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Judged anew at each group header, so keys in later groups, such as those for extra
            // actions, are not read.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || !line.startsWith(QLatin1String("Categories")))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // The prefix test above also lets longer keys through, so the whole name is compared here;
        // trimming allows spaces before the equals sign.
        if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Categories"))
            continue;
        const QStringList categories = line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        return categories.contains(QLatin1String("WebBrowser")) && !categories.contains(QLatin1String("Email"));
    }
    return false;
}

namespace {

// The desktop entry file of `desktopId` in the XDG application folders.
QString findDesktopEntry(const QString& desktopId)
{
    // An id is a plain file name; with a slash it could lead out of the application folders.
    if (desktopId.contains(QLatin1Char('/')))
        return QString();
    // The user's own folder comes first in this list, so a local entry wins over the system's
    // entry of the same name.
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& dir : dirs) {
        const QString path = dir + QLatin1Char('/') + desktopId;
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

class XdgMailHandler : public MailHandler {
public:
    void lookupDefaultHandler(std::function<void(const QString&)> done) override
    {
        auto* process = new QProcess(this);
        auto* limit = new QTimer(process);
        // Shared because `finish` is copied into three handlers. Exit, error and timeout can each
        // call it; the first one reports and the others do nothing, so `done` runs once.
        auto finished = std::make_shared<bool>(false);
        auto finish = [process, finished, done](const QString& id) {
            if (*finished)
                return;
            *finished = true;
            process->disconnect();
            process->deleteLater();
            done(id);
        };
        connect(process, &QProcess::finished, this, [process, finish](int code, QProcess::ExitStatus status) {
            QString id;
            // Output of "mail.desktop" and a newline gives "mail.desktop". A successful run that
            // prints nothing gives an empty id, the same as a failure.
            if (status == QProcess::NormalExit && code == 0)
                id = QString::fromUtf8(process->readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), 0, 0);
            finish(id);
        });
        // A process that failed to start never emits finished(), so it must be reported here.
        // Errors while the process still runs are passed over, leaving the result to its exit or
        // the time limit.
        connect(process, &QProcess::errorOccurred, this, [process, finish](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                finish(QString());
            else if (process->state() == QProcess::NotRunning)
                finish(QString());
        });
        // xdg-mime can hang on a broken desktop setup: give it three seconds.
        limit->setSingleShot(true);
        // The empty answer is given right after the kill, without waiting for the process to end.
        connect(limit, &QTimer::timeout, this, [process, finish] {
            process->kill();
            finish(QString());
        });
        limit->start(3000);
        process->start(QStringLiteral("xdg-mime"),
                       {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    }

    // The list is tried first as it needs no disk access. A program whose entry is missing or
    // cannot be read counts as no browser.
    bool isBrowser(const QString& desktopId) const override
    {
        if (isKnownBrowserId(desktopId))
            return true;
        const QString path = findDesktopEntry(desktopId);
        if (path.isEmpty())
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // At most 256 KiB is read, which bounds the work on an oversized file; a Categories line
        // beyond that is not seen.
        return desktopEntryIsBrowser(QString::fromUtf8(file.read(256 * 1024)));
    }

    bool open(const QUrl& link, const QString& desktopId, QString* error) override
    {
        Q_UNUSED(desktopId);
        // xdg-open hands the link to the same default handler.
        if (QDesktopServices::openUrl(link))
            return true;
        if (error)
            *error = QStringLiteral("the desktop could not start the mail program");
        return false;
    }
};

} // namespace

// Created on the first call, on that caller's thread, and never deleted, so it is not torn down
// among the static objects at exit.
MailHandler& MailHandler::desktop()
{
    static XdgMailHandler* handler = new XdgMailHandler();
    return *handler;
}

} // namespace wisp
