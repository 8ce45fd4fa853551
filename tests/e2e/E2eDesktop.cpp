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
//   close TITLE     -> "ok" once the shown window of that title is asked to close
//                      (what a window manager's close box does), else "none"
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

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The bare X server has no window manager: this sends WM_DELETE_WINDOW to the
// shown top-level window whose title is `title` (Qt adds " — <application>"),
// as a window manager does when its close box is clicked.
bool closeWindowTitled(const QByteArray& display, const QString& title)
{
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_atom_t protocols = internAtom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = internAtom(c, "WM_DELETE_WINDOW");
    const xcb_atom_t netName = internAtom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    bool sent = false;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
        const xcb_window_t* windows = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !sent; ++i) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windows[i]), nullptr);
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!shown)
                continue;
            xcb_get_property_reply_t* name =
                xcb_get_property_reply(c, xcb_get_property(c, 0, windows[i], netName, utf8, 0, 1024), nullptr);
            const QString text = name ? QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                                                          xcb_get_property_value_length(name))
                                      : QString();
            std::free(name);
            if (text != title && !text.startsWith(title + QStringLiteral(" — ")))
                continue;
            xcb_client_message_event_t message = {};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = windows[i];
            message.type = protocols;
            message.data.data32[0] = deleteWindow;
            message.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(c, 0, windows[i], XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
            sent = true;
        }
        std::free(tree);
    }
    xcb_flush(c);
    xcb_disconnect(c);
    return sent;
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
        } else if (line.startsWith(QLatin1String("close "))) {
            answer(closeWindowTitled(display, line.mid(6)) ? "ok" : "none");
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
