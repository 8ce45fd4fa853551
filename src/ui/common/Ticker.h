#pragma once

#include <QObject>

#include <functional>

class QTimer;
class QWidget;

namespace wisp {

// Keeps live texts (relative times, elapsed durations) fresh: calls `tick`
// every `intervalMs` while `widget` is visible, and once each time it shows
// again; stops while it is hidden (the popover closed, another tab shown).
class Ticker : public QObject {
    Q_OBJECT
public:
    Ticker(QWidget* widget, int intervalMs, std::function<void()> tick);

    bool isRunning() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    QTimer* m_timer;
    std::function<void()> m_tick;
};

} // namespace wisp
