#include "support/OpenerGuard.h"

#include <QDir>
#include <QFile>

namespace wisp::test::OpenerGuard {

namespace {

QString g_log;

// What Qt's desktop services and the app look for, in the order they look.
const char* const kOpeners[] = {
    "xdg-open", "xdg-email", "gio", "gvfs-open", "gnome-open", "kde-open", "kde-open5", "kfmclient", "exo-open",
    "sensible-browser", "x-www-browser", "www-browser", "firefox", "firefox-esr", "chromium", "chromium-browser",
    "google-chrome", "mozilla", "opera", "thunderbird", "evolution",
};

// Quotes text for sh. A single quote cannot be escaped inside single quotes, so it closes the
// string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
QByteArray shellQuoted(const QString& text)
{
    QByteArray quoted = text.toUtf8();
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

} // namespace

void install(const QString& folder)
{
    QDir().mkpath(folder);
    g_log = folder + QStringLiteral("/calls.log");
    for (const char* name : kOpeners) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            continue;
        script.write("#!/bin/sh\n"
                     "printf '%s %s\\n' '" + QByteArray(name) + "' \"$*\" >> " + shellQuoted(g_log) + "\n"
                     "echo \"" + QByteArray(name) + " $*: a test may not open a real browser, mail client or "
                     "file manager\" >&2\n"
                     "exit 3\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // An empty PATH gets no colon after the folder, because an empty entry would mean the current
    // directory.
    qputenv("PATH", QFile::encodeName(folder) + (path.isEmpty() ? QByteArray() : ':' + path));
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
}

QStringList takeCalls()
{
    QFile log(g_log);
    // Opening for reading and writing creates a missing log, so having no calls yet simply gives
    // an empty list.
    if (g_log.isEmpty() || !log.open(QIODevice::ReadWrite))
        return {};
    const QString text = QString::fromUtf8(log.readAll());
    log.resize(0);
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace wisp::test::OpenerGuard
