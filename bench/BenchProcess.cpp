#include "BenchProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <clocale>
#include <cstdlib>

namespace wisp::bench {

int Arguments::number(const QString& name, int fallback) const
{
    bool ok = false;
    const int n = options.value(name).toInt(&ok);
    return ok ? n : fallback;
}

std::optional<Arguments> parseArguments(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    Arguments args;
    args.command = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        if (!name.startsWith(QLatin1String("--")) || i + 1 >= argc)
            return std::nullopt;
        args.options.insert(name.mid(2), QString::fromLocal8Bit(argv[++i]));
    }
    return args;
}

void printTagged(const QString& tag, const QJsonObject& object)
{
    QTextStream out(stdout);
    out << tag << ' ' << QJsonDocument(object).toJson(QJsonDocument::Compact) << Qt::endl;
}

void usePrivateHome(const QString& home)
{
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(home + QStringLiteral("/Documents"));
    QDir().mkpath(runtime);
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
    std::setlocale(LC_ALL, "C.UTF-8");
}

QString makeTemporaryHome()
{
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    QByteArray templ = base + "/wisp-bench-home-XXXXXX";
    if (!mkdtemp(templ.data()))
        return {};
    return QFile::decodeName(templ);
}

} // namespace wisp::bench
