#pragma once

#include <QWidget>

class QScrollArea;

namespace wisp {

class TaskbarSkip;

// The window that holds the popover's content: a frameless tool window that
// drops from the tray icon (in no taskbar or pager, on every window manager),
// or, where the desktop has no tray, an ordinary window. It is made once, hidden, and never destroyed.
// The content takes the window's height, up to the height it asks for (on a
// short screen its shown page then scrolls inside it), and keeps its width:
// the window itself never scrolls up and down, and only on a screen narrower
// than the content does it scroll sideways.
class PopoverWindow : public QWidget {
    Q_OBJECT
public:
    explicit PopoverWindow(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // Popover (true) or ordinary window (false). Only while hidden.
    void setPopoverMode(bool popover);
    bool isPopoverMode() const { return m_popoverMode; }
    // The size the window asks for: its content's (its size hint), with the
    // popover's 1 px border.
    QSize wantedSize() const;
    // The window's size: `size` (already capped to the screen). An ordinary
    // window can then be made smaller by its user, down to what its content
    // needs at least.
    void setWindowSize(const QSize& size);
    // What keeps the popover out of the taskbar and the pager (the desktop's
    // unless a test hands in its own); not owned.
    void setTaskbarSkip(TaskbarSkip* skip) { m_taskbarSkip = skip; }

signals:
    // The popover content was shown (each opening).
    void appeared();
    void disappeared();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The content's size in a window of `windowSize`.
    void fitContent(const QSize& windowSize);

    QWidget* m_content;
    QScrollArea* m_scroll = nullptr;
    bool m_popoverMode = true;
    TaskbarSkip* m_taskbarSkip;
    // Shown, and not on screen yet: the states are asked for once more when
    // it is, as a window manager may have dropped them from an earlier
    // showing after they were written.
    bool m_skipOnceMapped = false;
};

} // namespace wisp
