#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

class QMenu;

namespace wisp {

// The app's item in the desktop's tray (system tray or StatusNotifier host).
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr) : QObject(parent) {}
    ~TrayIcon() override = default;

    // Whether the desktop shows tray items at all.
    virtual bool isAvailable() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The menu of a secondary (right) click; not owned.
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual void show() = 0;
    // The icon's place on the screen; an empty rectangle when the host does
    // not say (StatusNotifier hosts).
    virtual QRect geometry() const = 0;

signals:
    // A primary click on the icon, with the pointer position at the click.
    void clicked(const QPoint& cursorPosition);
};

} // namespace wisp
