/*
 * Gives a benchmark program its start and its output: arguments are parsed into a command and a
 * map of options, the environment is moved into a private folder before Qt starts, and results
 * leave as tagged JSON lines.
 */
#include "BenchProcess.h"

#include "util/PrivateHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <cstdlib>

namespace wisp::bench {

int Arguments::number(const QString& name, int fallback) const
{
    bool ok = false;
    // An absent option reads as an empty string, which fails to convert just as "12x" does, so
    // both give `fallback`.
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
        // The next word is taken as the value even if it starts with "--"; a repeated option keeps
        // its last value.
        args.options.insert(name.mid(2), QString::fromLocal8Bit(argv[++i]));
    }
    return args;
}

void printTagged(const QString& tag, const QJsonObject& object)
{
    QTextStream out(stdout);
    // Qt::endl also flushes, so a reader gets each line at once.
    out << tag << ' ' << QJsonDocument(object).toJson(QJsonDocument::Compact) << Qt::endl;
}

void usePrivateHome(const QString& home)
{
    QDir().mkpath(home + QStringLiteral("/Documents"));
    // The qualifier is needed: inside wisp::bench the plain name finds this one-argument function
    // and hides the outer one.
    wisp::usePrivateHome(home, home + QStringLiteral("/runtime"));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("TZ", "UTC");
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
