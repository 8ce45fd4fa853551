#pragma once

#include <QWidget>

namespace wisp {

// A part of a window that tells of something that just happened there (why
// a restore failed), holding the widgets that show it. Assistive technology
// sees it as an alert, named by its accessible name, and hears of it each
// time it shows, wherever the keyboard is.
class AlertRegion : public QWidget {
    Q_OBJECT
public:
    explicit AlertRegion(QWidget* parent = nullptr);
};

} // namespace wisp
