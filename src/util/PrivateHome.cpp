/*
 * Creates the two folders, then redirects the process by changing its environment, so it has to
 * run before code that reads and keeps these variables.
 */
#include "util/PrivateHome.h"

#include <QDir>
#include <QFile>

#include <clocale>

namespace wisp {

void usePrivateHome(const QString& home, const QString& runtime)
{
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qunsetenv("XDG_DOCUMENTS_DIR");
    qputenv("LC_ALL", "C.UTF-8");
    // The variable alone does not change the locale of a running process; this call does, while
    // child processes inherit the variable.
    std::setlocale(LC_ALL, "C.UTF-8");
}

} // namespace wisp
