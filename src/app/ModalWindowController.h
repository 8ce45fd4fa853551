#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class QScreen;
class QWidget;

namespace wisp {

class ModalWindowController;
class SecondaryWindow;

// How ModalWindowController::present shows a window. Callers name what they
// set: present(view, {.title = localized("modal_edit_project"), .width = 400, .height = 400}).
struct ModalWindowOptions {
    QString title;                 // already in the interface language
    bool closable = true;          // the window has a close box
    bool raiseAboveAnchor = false; // beside the popover and above it (About)
    std::function<void()> onClose; // runs once when the window closes
    int width = 400;               // content size in logical pixels
    int height = 300;
};

// A hosted view whose work must not be abandoned by a stray Escape (a restore
// running, a save being written) answers isBusy(). While it is busy, Escape
// does nothing anywhere in its window, also where the keyboard sits on the
// window itself because the view's own controls are disabled. The close box
// still closes it: the work goes on without the window.
class BusyWindowContent {
public:
    virtual bool isBusy() const = 0;

protected:
    ~BusyWindowContent() = default;
};

// A hosted view whose content changes with its state (a restore's progress
// and outcome) answers the height that holds the largest of its states at a
// width. Its window is made that tall when the size asked for is shorter,
// within the screen's available area, so no change of state makes it scroll;
// a screen too short for it caps the window, and the view's content scrolls
// from the start.
class StatefulWindowContent {
public:
    virtual int heightForEveryState(int width) const = 0;

protected:
    ~StatefulWindowContent() = default;
};

// A hosted view that scrolls its own content (a long form, a list, the
// restore window above its buttons). On a screen too short for the size asked
// for, its window is cut to the screen and the view takes the height there
// is, down to its own minimum, and scrolls there itself with its buttons in
// view; the window never scrolls it, which would show a second scroll bar
// beside the view's own.
class ScrollingWindowContent {
protected:
    ~ScrollingWindowContent() = default;
};

// Names one presentation of ModalWindowController. A hosted view keeps it to
// close its own window: once another window has replaced it, or it was closed,
// the handle does nothing.
class ModalWindowHandle {
public:
    ModalWindowHandle() = default;

    bool isValid() const { return m_id != 0; }
    quint64 id() const { return m_id; }
    // Shown, or about to be shown after the window it replaces has closed.
    bool isOpen() const;
    // Closes this presentation's window and runs its on-close action once.
    void close() const;
    // Sizes the open window again, in place, for what its content needs now
    // (a StatefulWindowContent whose texts changed language).
    void fitToContent() const;

    // The handle of the secondary window that hosts `widget` (invalid when it
    // is not inside one).
    static ModalWindowHandle forWidget(const QWidget* widget);

    bool operator==(const ModalWindowHandle& other) const { return m_id == other.m_id; }

private:
    friend class ModalWindowController;
    ModalWindowHandle(ModalWindowController* controller, quint64 id) : m_controller(controller), m_id(id) {}
    QPointer<ModalWindowController> m_controller;
    quint64 m_id = 0;
};

// Opens the secondary windows (editors, confirmations, previews, sign-in,
// About) one at a time, above the window the user was looking at: centred in
// the primary screen's work area, or, when raised above its anchor (About),
// 12 pixels beside where the popover was (which then closes); sized and
// placed once, frame and all, before the window maps (app/WindowOpening),
// and never moved after. The window is transient
// for the one it was opened from and takes the keyboard; once it closes, that
// window gets the keyboard back. Escape that the hosted view leaves alone does
// what the close box does, unless the view is busy (BusyWindowContent). A
// window never extends past the screen's available area; its contents scroll
// instead, up and down only (the window is wider by its scroll bar).
class ModalWindowController : public QObject {
    Q_OBJECT
public:
    static ModalWindowController& shared();
    // Tests: closes any window and forgets the shared instance.
    static void resetForTesting();

    // Shows `content` (taken over) in a titled window whose content area is
    // `options.width` x `options.height`. While another window is open, that
    // one closes (its on-close action runs) and this one opens 50 ms later,
    // centred.
    ModalWindowHandle present(QWidget* content, ModalWindowOptions options);
    // Closes the open window, if any, and runs its on-close action once.
    void close();
    // close(), and drops presentations still waiting to open (each runs its
    // on-close action): the quit road.
    void closeAll();

    bool isPresenting() const { return m_isPresenting; }
    // The open secondary window, if any.
    QWidget* window() const;
    ModalWindowHandle currentHandle() const { return ModalWindowHandle(const_cast<ModalWindowController*>(this), m_currentId); }

    // The stacking level a top-level window stands at ("wispWindowLevel"
    // property; 0 for ordinary windows).
    static int levelOf(const QWidget* window);
    static void setLevel(QWidget* window, int level);

signals:
    void windowOpened(QWidget* window);
    void windowClosed();

private:
    friend class ModalWindowHandle;
    friend class SecondaryWindow;

    struct AnchorSnapshot {
        QRect frame;
        QPointer<QScreen> screen;
        int level = 0;
        QPointer<QWidget> window;
    };
    struct Pending {
        QPointer<QWidget> content;
        ModalWindowOptions options;
    };

    ModalWindowController() = default;
    ~ModalWindowController() override;

    void presentNow(quint64 id, QWidget* content, ModalWindowOptions options);
    void presentLater(quint64 id, Pending pending);
    void closePresentation(quint64 id);
    void fitPresentation(quint64 id);
    // The window is gone: back to idle, then its on-close action, once.
    void finishPresentation();
    // A presentation that never opened: its content goes, its action runs.
    static void dropPending(Pending& pending);
    bool isOpen(quint64 id) const;
    // Where the open window's frame of `frameSize` goes: beside where the
    // anchor was (a raised window), else in the middle of the work area.
    QPoint placeFor(const QSize& frameSize) const;
    // Its content needs another height: the size it wants within the work
    // area, below where it stands (it is not moved).
    void fitInPlace();
    std::optional<AnchorSnapshot> makeAnchorSnapshot();
    QWidget* findAnchorWindow() const;
    void userClosed(SecondaryWindow* window);

    QPointer<SecondaryWindow> m_window;
    std::function<void()> m_completion;
    bool m_isPresenting = false;
    std::optional<AnchorSnapshot> m_anchorSnapshot;
    // The window the open one was opened from: it gets the keyboard back.
    QPointer<QWidget> m_opener;
    quint64 m_currentId = 0;
    quint64 m_nextId = 1;
    std::map<quint64, Pending> m_pending;
    // The open window's screen, and the frame it was placed for.
    QPointer<QScreen> m_screen;
    QMargins m_frame;
};

} // namespace wisp
