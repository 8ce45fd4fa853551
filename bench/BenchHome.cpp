/*
 * Moves the process's environment into one folder: the path from makeTemporaryHome, or one the
 * caller chose, goes to usePrivateHome, which must run before the application object exists
 * because Qt picks its platform and locale then.
 */
#include "BenchHome.h"

#include <QDir>
#include <QFile>

#include <clocale>
#include <cstdlib>

namespace wisp::bench {

void usePrivateHome(const QString& home)
{
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(home + QStringLiteral("/Documents"));
    QDir().mkpath(runtime);
    // The XDG rules want the runtime folder open to its owner alone; mkpath by itself would leave
    // the mode to the umask.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qunsetenv("XDG_DOCUMENTS_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("TZ", "UTC");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Setting LC_ALL in the environment does not change a C locale already in force, so it is
    // switched here too.
    std::setlocale(LC_ALL, "C.UTF-8");
}

QString makeTemporaryHome()
{
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    // mkdtemp overwrites the six X's in place, so after success `templ` itself holds the new
    // folder's path.
    QByteArray templ = base + "/wisp-bench-home-XXXXXX";
    if (!mkdtemp(templ.data()))
        return {};
    return QFile::decodeName(templ);
}

} // namespace wisp::bench
