// The desktop around the app in the end-to-end journeys: an XEmbed system tray
// in a panel at the top right of the screen, a notification service on the
// journey's private session bus that records every notification it is sent,
// and, once asked, a watcher of every window's frame.
// With --panel bottom the tray sits at the right end of a 34 px panel along
// the bottom of the screen that reserves its height from the work area, as a
// laptop desktop's taskbar does.
//
//   wisp-e2e-desktop --bus ADDRESS --notifications FILE [--panel top|bottom]
//
// Each notification is appended to FILE as one JSON line. Commands arrive on
// standard input, one a line, and each is answered with one line:
//   tray            -> "x y w h" of the docked icon, or "none"
//   shot PATH       -> "ok" once the whole screen is saved as a PNG, else "failed"
//   pixel X Y PATH  -> "r g b" of that point of a saved PNG, else "failed"
//   seen WINDOW PATH -> the share (0 to 1) of the X window's points that the saved
//                       screenshot PATH shows as the window itself draws them, else
//                       "failed". The desktop keeps every window's own picture
//                       (X Composite), so a window hidden behind another, even in
//                       part, shows less than 1.
//   watch           -> "ok" once every window's frame is watched from then on
//                      (tests/support/FrameWatcher), else "failed"
//   changes WINDOW  -> what the watcher saw of the client X window WINDOW, all
//                      the server did so far included: "unseen" until it
//                      showed, else "open" or "closed", the frame at its map
//                      "X Y W H", then "; " and each change of the frame (or
//                      of the window's size in it) after that, in order
//   quit            -> "bye", then the program ends
#include "fakes/FakeNotificationService.h"
#include "support/FrameWatcher.h"
#include "support/ShellXembedTray.h"

#include <QColor>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QSize>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// Every top-level window's own picture, kept by the X server for as long as
// this object lives (automatic Composite redirection: the screen looks the
// same, but a covered part of a window is not lost).
class WindowPictures {
public:
    explicit WindowPictures(const QByteArray& display) : m_c(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        xcb_composite_query_version_reply_t* version = xcb_composite_query_version_reply(
            m_c, xcb_composite_query_version(m_c, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION), nullptr);
        m_ok = version != nullptr;
        free(version);
        if (m_ok)
            m_ok = !xcb_request_check(m_c, xcb_composite_redirect_subwindows_checked(
                                                  m_c, m_root, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    }
    ~WindowPictures() { xcb_disconnect(m_c); }
    bool isUsable() const { return m_ok; }

    // The share of `window`'s points that `screen` shows as the window draws
    // them, as text ("0.998"), or "failed".
    QByteArray seenShare(xcb_window_t window, const QImage& screen)
    {
        xcb_window_t top = topLevelOf(window);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        xcb_translate_coordinates_reply_t* onScreen =
            xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, window, m_root, 0, 0), nullptr);
        xcb_translate_coordinates_reply_t* inTop =
            top ? xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, window, top, 0, 0), nullptr)
                : nullptr;
        QByteArray result = "failed";
        if (geometry && onScreen && inTop && !screen.isNull()) {
            const QRect area(onScreen->dst_x, onScreen->dst_y, geometry->width, geometry->height);
            const QImage own = picture(top, QRect(inTop->dst_x, inTop->dst_y, area.width(), area.height()));
            const QRect visible = area.intersected(screen.rect());
            if (!own.isNull() && !visible.isEmpty()) {
                qint64 same = 0;
                for (int y = visible.top(); y <= visible.bottom(); ++y)
                    for (int x = visible.left(); x <= visible.right(); ++x)
                        same += (screen.pixel(x, y) & 0xffffff) == (own.pixel(x - area.x(), y - area.y()) & 0xffffff);
                result = QByteArray::number(double(same) / (qint64(area.width()) * area.height()), 'f', 3);
            }
        }
        free(geometry);
        free(onScreen);
        free(inTop);
        return result;
    }

private:
    // The child of the root that holds `window` (a window manager's frame).
    xcb_window_t topLevelOf(xcb_window_t window)
    {
        for (int depth = 0; depth < 16; ++depth) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr);
            if (!tree)
                return 0;
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == m_root)
                return window;
            window = parent;
        }
        return 0;
    }

    // `area` (in the top-level's coordinates) of the top-level's own picture.
    QImage picture(xcb_window_t top, const QRect& area)
    {
        // The picture holds the window's border too (fluxbox gives its
        // frames one): the window's own points start that far in.
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, top), nullptr);
        const int border = geometry ? geometry->border_width : 0;
        free(geometry);
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        if (xcb_request_check(m_c, xcb_composite_name_window_pixmap_checked(m_c, top, pixmap)))
            return QImage();
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, int16_t(area.x() + border),
                               int16_t(area.y() + border), uint16_t(area.width()), uint16_t(area.height()), ~0u),
            nullptr);
        QImage copy;
        // 24-bit pictures come as 32 bits a point, blue first: Qt's RGB32.
        if (image && image->depth >= 24 && xcb_get_image_data_length(image) >= area.width() * area.height() * 4)
            copy = QImage(xcb_get_image_data(image), area.width(), area.height(), QImage::Format_RGB32).copy();
        free(image);
        xcb_free_pixmap(m_c, pixmap);
        return copy;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    bool m_ok = false;
};

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
}

// A taskbar along the bottom of the screen, `height` pixels high, left of the
// tray: a dock window whose strut the window manager takes out of the work
// area (_NET_WORKAREA), for as long as this object lives.
class BottomPanel {
public:
    BottomPanel(const QByteArray& display, int height, int trayWidth)
        : m_c(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const int width = screen->width_in_pixels, bottom = screen->height_in_pixels;
        const xcb_window_t panel = xcb_generate_id(m_c);
        const uint32_t values[] = {0x3c3c3c};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, panel, screen->root, 0, int16_t(bottom - height),
                          uint16_t(width - trayWidth), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const xcb_atom_t dock = internAtom(m_c, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, panel, internAtom(m_c, "_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &dock);
        // left, right, top, bottom, then the start and end of each edge's span.
        const uint32_t strut[12] = {0, 0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, 0, uint32_t(width - 1)};
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, panel, internAtom(m_c, "_NET_WM_STRUT_PARTIAL"),
                            XCB_ATOM_CARDINAL, 32, 12, strut);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, panel, internAtom(m_c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL,
                            32, 4, strut);
        // Where it asks to be: the window manager keeps a position the program
        // chose (WM_NORMAL_HINTS with USPosition).
        uint32_t hints[18] = {};
        hints[0] = 1 | 2 | 16 | 32; // USPosition, USSize, PMinSize, PMaxSize
        hints[1] = 0;
        hints[2] = uint32_t(bottom - height);
        hints[3] = hints[5] = hints[7] = uint32_t(width - trayWidth);
        hints[4] = hints[6] = hints[8] = uint32_t(height);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, panel, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                            18, hints);
        xcb_map_window(m_c, panel);
        xcb_flush(m_c);
    }
    ~BottomPanel() { xcb_disconnect(m_c); }

private:
    xcb_connection_t* m_c;
};

// The screen's size, or an empty size when there is no display.
QSize screenSize(const QByteArray& display)
{
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    QSize size;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        size = QSize(screen->width_in_pixels, screen->height_in_pixels);
    }
    xcb_disconnect(c);
    return size;
}

// The answer to "changes WINDOW".
QByteArray changesOf(wisp::test::FrameWatcher& watcher, uint32_t window)
{
    if (!watcher.catchUp())
        return "failed";
    const wisp::test::FrameWatcher::Life life = watcher.lifeOf(window);
    if (!life.shown)
        return "unseen";
    const QRect& f = life.frameAtMap;
    QString line = QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(life.closed ? QStringLiteral("closed") : QStringLiteral("open"))
                       .arg(f.x())
                       .arg(f.y())
                       .arg(f.width())
                       .arg(f.height());
    for (const QString& change : life.changes)
        line += QStringLiteral("; ") + change;
    return line.toUtf8();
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

    const QByteArray display = qgetenv("DISPLAY");
    const QSize screen = screenSize(display);
    const bool bottomPanel = argument(args, QStringLiteral("--panel")) == QLatin1String("bottom");
    constexpr int kTrayWidth = 500, kBottomPanelHeight = 34;
    std::unique_ptr<BottomPanel> panel;
    if (bottomPanel)
        panel = std::make_unique<BottomPanel>(display, kBottomPanelHeight, kTrayWidth);
    wisp::test::XembedTrayHost tray;
    const QRect trayArea = bottomPanel
                               ? QRect(screen.width() - kTrayWidth, screen.height() - kBottomPanelHeight, kTrayWidth,
                                       kBottomPanelHeight)
                               : QRect(screen.width() - kTrayWidth, 0, kTrayWidth, 28);
    if (screen.isEmpty() || !tray.start(trayArea)) {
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

    auto pictures = std::make_unique<WindowPictures>(display);
    if (!pictures->isUsable()) {
        std::fprintf(stderr, "wisp-e2e-desktop: the X server keeps no window pictures (no Composite)\n");
        pictures.reset();
    }
    std::unique_ptr<wisp::test::FrameWatcher> watcher;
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
        } else if (line.startsWith(QLatin1String("pixel "))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            const QImage image(line.section(QLatin1Char(' '), 3));
            const QPoint at(parts.value(1).toInt(), parts.value(2).toInt());
            const QColor c = image.valid(at) ? image.pixelColor(at) : QColor();
            answer(c.isValid() ? QStringLiteral("%1 %2 %3").arg(c.red()).arg(c.green()).arg(c.blue()).toUtf8()
                               : QByteArray("failed"));
        } else if (line.startsWith(QLatin1String("seen "))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            answer(pictures ? pictures->seenShare(parts.value(1).toUInt(), QImage(line.section(QLatin1Char(' '), 2)))
                            : QByteArray("failed"));
        } else if (line == QLatin1String("watch")) {
            if (!watcher)
                watcher = std::make_unique<wisp::test::FrameWatcher>(display);
            answer(watcher->isWatching() ? "ok" : "failed");
        } else if (line.startsWith(QLatin1String("changes "))) {
            answer(watcher ? changesOf(*watcher, line.mid(8).toUInt()) : QByteArray("failed"));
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
