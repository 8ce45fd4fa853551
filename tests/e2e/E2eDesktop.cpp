// The desktop around the app in the end-to-end journeys: an XEmbed system tray
// in a panel at the top right of the screen, and a notification service on the
// journey's private session bus that records every notification it is sent.
//
//   wisp-e2e-desktop --bus ADDRESS --notifications FILE
//
// Each notification is appended to FILE as one JSON line. Commands arrive on
// standard input, one a line, and each is answered with one line:
//   tray            -> "x y w h" of the docked icon, or "none"
//   shot PATH       -> "ok" once the whole screen is saved as a PNG, else "failed"
//   quit            -> "bye", then the program ends
#include "fakes/FakeNotificationService.h"
#include "support/ShellXembedTray.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

QString argument(const QStringList& args, const QString& name)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

void answer(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString busAddress = argument(args, QStringLiteral("--bus"));
    const QString logPath = argument(args, QStringLiteral("--notifications"));
    if (busAddress.isEmpty() || logPath.isEmpty()) {
        std::fprintf(stderr, "usage: wisp-e2e-desktop --bus ADDRESS --notifications FILE\n");
        return 2;
    }

    wisp::test::XembedTrayHost tray;
    if (!tray.start(QRect(1420, 0, 500, 28))) {
        std::fprintf(stderr, "wisp-e2e-desktop: no tray (no display, or another tray owns it)\n");
        return 1;
    }

    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, QStringLiteral("e2e-desktop"));
    wisp::test::FakeNotificationService notifications;
    if (!bus.isConnected() || !notifications.registerOn(bus)) {
        std::fprintf(stderr, "wisp-e2e-desktop: cannot serve notifications on %s\n", qPrintable(busAddress));
        return 1;
    }
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "wisp-e2e-desktop: cannot write %s\n", qPrintable(logPath));
        return 1;
    }
    // The service keeps its calls in a list; copy each new one to the log as it arrives.
    qsizetype logged = 0;
    QTimer* flush = new QTimer(&app);
    QObject::connect(flush, &QTimer::timeout, &app, [&] {
        for (; logged < notifications.calls.size(); ++logged) {
            const auto& call = notifications.calls.at(logged);
            QJsonObject line{{QStringLiteral("id"), int(call.id)},
                             {QStringLiteral("app"), call.appName},
                             {QStringLiteral("summary"), call.summary},
                             {QStringLiteral("body"), call.body},
                             {QStringLiteral("replaces"), int(call.replacesId)}};
            log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
            log.flush();
        }
    });
    flush->start(50);

    const QByteArray display = qgetenv("DISPLAY");
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        if (!std::fgets(buffer, sizeof buffer, stdin)) {
            app.quit();
            return;
        }
        const QString line = QString::fromUtf8(buffer).trimmed();
        if (line == QLatin1String("tray")) {
            const QRect r = tray.dockedIcon() ? tray.dockedIconRect() : QRect();
            answer(r.isValid() ? QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toUtf8()
                               : QByteArray("none"));
        } else if (line.startsWith(QLatin1String("shot "))) {
            answer(wisp::test::grabXScreen(display, line.mid(5)) ? "ok" : "failed");
        } else if (line == QLatin1String("quit")) {
            answer("bye");
            app.quit();
        } else {
            answer("unknown");
        }
    });

    const int rc = app.exec();
    tray.stop();
    return rc;
}
