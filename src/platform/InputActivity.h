#pragma once

#include <QObject>
#include <QPointF>

#include <memory>

namespace wisp {

// Reports keyboard and mouse use anywhere on the desktop, not only in our
// own windows. Events arrive on the GUI thread.
class InputActivitySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~InputActivitySource() override = default;

    // Starts watching; calling it again while watching changes nothing.
    // False when input cannot be watched (no display); no events come then.
    virtual bool start() = 0;

signals:
    // A key was pressed or released (modifiers included).
    void keyboardEvent();
    // The pointer moved or a button other than the scroll wheel was pressed;
    // `globalPosition` is where the pointer is now, in screen coordinates.
    void mouseEvent(QPointF globalPosition);
};

// The desktop's own source (X11 input extension).
std::unique_ptr<InputActivitySource> createSystemInputActivitySource();

} // namespace wisp
