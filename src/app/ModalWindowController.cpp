#include "app/ModalWindowController.h"

#include "app/WindowOpening.h"
#include "app/WindowPlacement.h"
#include "platform/WindowStacking.h"
#include "ui/common/DialogAccessible.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace wisp {

namespace {

const char* const kLevelProperty = "wispWindowLevel";

ModalWindowController*& instanceSlot()
{
    static ModalWindowController* instance = nullptr;
    return instance;
}

} // namespace

// The titled window that hosts one presented view inside a scroll area.
// Assistive technology sees it as a dialog named by its title.
class SecondaryWindow : public QWidget {
    Q_OBJECT
public:
    SecondaryWindow(ModalWindowController* controller, quint64 id, bool closable)
        : QWidget(nullptr,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      (closable ? Qt::WindowCloseButtonHint : Qt::WindowType(0)) | Qt::WindowStaysOnTopHint)
        , m_controller(controller)
        , m_id(id)
        , m_closable(closable)
    {
        treatAsDialog("wisp::SecondaryWindow");
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        // No stop of its own for Tab (a nameless one the size of the window):
        // the hosted view's controls are, and the area scrolls to the one
        // with the keyboard.
        m_scroll->setFocusPolicy(Qt::NoFocus);
        m_scroll->setWidgetResizable(true);
        layout->addWidget(m_scroll);
    }

    void setContent(QWidget* content, const QSize& size)
    {
        // The content keeps at least its wanted size; a window made smaller
        // by a small screen scrolls it. A view that scrolls its own content
        // keeps its wanted width only: it takes the height there is and
        // scrolls there itself, never with a second scroll bar beside its
        // own.
        m_wanted = size;
        m_scroll->setWidget(content);
        if (scrollsItself())
            content->setMinimumWidth(std::max(content->minimumWidth(), size.width()));
        else
            content->setMinimumSize(content->minimumSize().expandedTo(size));
        content->ensurePolished(); // measured as it will be shown
    }

    // The size asked for, as tall as the content's largest state needs.
    QSize wantedSize() const
    {
        QSize size = m_wanted;
        if (const auto* stateful = dynamic_cast<const StatefulWindowContent*>(m_scroll->widget()))
            size.setHeight(std::max(size.height(), stateful->heightForEveryState(size.width())));
        return size;
    }

    // The wanted size within `room`. A window cut shorter than its content
    // needs scrolls from the start, and is made wider by its scroll bar, so
    // the content keeps its width and scrolls up and down only.
    QSize sizeWithin(const QSize& room) const
    {
        const QSize wanted = wantedSize();
        const QWidget* content = m_scroll->widget();
        const int needed = std::max({scrollsItself() ? 0 : wanted.height(), content->minimumHeight(),
                                     content->minimumSizeHint().height()});
        QSize size = placement::capToArea(wanted, room);
        if (size.height() < needed)
            size = placement::capToArea(QSize(wanted.width() + m_scroll->verticalScrollBar()->sizeHint().width(),
                                              size.height()),
                                        room);
        return size;
    }
    quint64 id() const { return m_id; }
    // Closing by the controller itself (not the user).
    void closeQuietly()
    {
        m_quiet = true;
        close();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        if (!m_quiet && m_controller)
            m_controller->userClosed(this);
    }

    // Escape that no control of the hosted view took, from wherever the
    // keyboard is in the window: what the close box does, unless the view is
    // busy. A view that gives Escape another meaning accepts the key itself.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_closable) {
            event->accept();
            if (!contentIsBusy())
                close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    bool scrollsItself() const { return dynamic_cast<const ScrollingWindowContent*>(m_scroll->widget()); }

    bool contentIsBusy() const
    {
        const auto* content = dynamic_cast<const BusyWindowContent*>(m_scroll->widget());
        return content && content->isBusy();
    }

    QPointer<ModalWindowController> m_controller;
    quint64 m_id;
    bool m_closable;
    QScrollArea* m_scroll = nullptr;
    QSize m_wanted;
    bool m_quiet = false;
};

// ---- handle ----

bool ModalWindowHandle::isOpen() const { return m_controller && m_controller->isOpen(m_id); }

void ModalWindowHandle::close() const
{
    if (m_controller)
        m_controller->closePresentation(m_id);
}

void ModalWindowHandle::fitToContent() const
{
    if (m_controller)
        m_controller->fitPresentation(m_id);
}

ModalWindowHandle ModalWindowHandle::forWidget(const QWidget* widget)
{
    const QWidget* w = widget ? widget->window() : nullptr;
    auto* secondary = dynamic_cast<const SecondaryWindow*>(w);
    if (!secondary || !instanceSlot())
        return ModalWindowHandle();
    return ModalWindowHandle(instanceSlot(), secondary->id());
}

// ---- controller ----

ModalWindowController& ModalWindowController::shared()
{
    auto& slot = instanceSlot();
    if (!slot)
        slot = new ModalWindowController();
    return *slot;
}

void ModalWindowController::resetForTesting()
{
    auto& slot = instanceSlot();
    if (slot) {
        slot->closeAll();
        delete slot;
        slot = nullptr;
    }
}

ModalWindowController::~ModalWindowController()
{
    for (auto& [id, pending] : m_pending)
        delete pending.content.data();
    delete m_window.data();
}

int ModalWindowController::levelOf(const QWidget* window)
{
    return window ? window->property(kLevelProperty).toInt() : 0;
}

void ModalWindowController::setLevel(QWidget* window, int level) { window->setProperty(kLevelProperty, level); }

QWidget* ModalWindowController::window() const { return m_window.data(); }

ModalWindowHandle ModalWindowController::present(QWidget* content, ModalWindowOptions options)
{
    const quint64 id = m_nextId++;
    presentNow(id, content, std::move(options));
    return ModalWindowHandle(this, id);
}

void ModalWindowController::presentNow(quint64 id, QWidget* content, ModalWindowOptions options)
{
    if (m_isPresenting) {
        // One window at a time: the open one goes first, this one follows
        // once it is gone, centred.
        close();
        if (content)
            content->setParent(nullptr);
        // A window that waits opens centred.
        options.raiseAboveAnchor = false;
        presentLater(id, Pending{content, std::move(options)});
        return;
    }

    const bool raiseAboveAnchor = options.raiseAboveAnchor;
    m_completion = std::move(options.onClose);
    m_isPresenting = true;
    m_currentId = id;
    m_anchorSnapshot = raiseAboveAnchor ? makeAnchorSnapshot() : std::nullopt;

    std::optional<int> anchorLevel;
    m_opener = m_anchorSnapshot ? m_anchorSnapshot->window.data() : findAnchorWindow();
    if (m_anchorSnapshot)
        anchorLevel = m_anchorSnapshot->level;
    else if (m_opener)
        anchorLevel = levelOf(m_opener);

    auto* window = new SecondaryWindow(this, id, options.closable);
    m_window = window;
    // It belongs to the window it was opened from, so the window manager keeps
    // it above that one (both stay on top of other programs).
    stacking::placeAbove(window, m_opener);
    window->setWindowTitle(options.title);
    setLevel(window, placement::windowLevel(raiseAboveAnchor, anchorLevel));

    if (!content)
        content = new QWidget();
    window->setContent(content, QSize(std::max(1, options.width), std::max(1, options.height)));
    QScreen* screen = m_anchorSnapshot && m_anchorSnapshot->screen ? m_anchorSnapshot->screen.data()
                                                                    : QGuiApplication::primaryScreen();
    m_screen = screen;
    // Sized and placed once, frame and all, before it maps. Its size limits
    // go first: a window manager frames a window of one size without the
    // handle it gives a resizable one.
    const QRect area = opening::workArea(screen);
    window->setFixedSize(area.isValid() ? window->sizeWithin(placement::contentRoom(area, placement::kFrameAllowance))
                                        : window->wantedSize());
    m_frame = opening::frameBeforeMap(window);
    if (area.isValid())
        window->setFixedSize(window->sizeWithin(placement::contentRoom(area, m_frame)));
    opening::placeFrameAt(window, placeFor(placement::framedSize(window->size(), m_frame)));

    window->show();
    window->raise();
    window->activateWindow();
    emit windowOpened(window);
}

void ModalWindowController::presentLater(quint64 id, Pending pending)
{
    m_pending.emplace(id, std::move(pending));
    QTimer::singleShot(50, this, [this, id] {
        auto it = m_pending.find(id);
        if (it == m_pending.end())
            return;
        Pending p = std::move(it->second);
        m_pending.erase(it);
        presentNow(id, p.content.data(), std::move(p.options));
    });
}

void ModalWindowController::close()
{
    if (!m_isPresenting)
        return;
    if (SecondaryWindow* window = m_window.data()) {
        m_window = nullptr;
        window->closeQuietly();
        window->deleteLater();
    }
    finishPresentation();
}

void ModalWindowController::finishPresentation()
{
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    m_isPresenting = false;
    m_anchorSnapshot.reset();
    m_currentId = 0;
    const QPointer<QWidget> opener = std::exchange(m_opener, nullptr);
    if (completion)
        completion();
    // The keyboard goes back where it was (a closed popover stays closed).
    stacking::returnKeyboard(opener);
    emit windowClosed();
}

void ModalWindowController::dropPending(Pending& pending)
{
    delete pending.content.data();
    if (pending.options.onClose)
        pending.options.onClose();
}

void ModalWindowController::closeAll()
{
    auto pending = std::move(m_pending);
    m_pending.clear();
    close();
    for (auto& [id, p] : pending)
        dropPending(p);
}

void ModalWindowController::closePresentation(quint64 id)
{
    if (id == 0)
        return;
    if (m_isPresenting && id == m_currentId) {
        close();
        return;
    }
    auto it = m_pending.find(id);
    if (it != m_pending.end()) {
        Pending p = std::move(it->second);
        m_pending.erase(it);
        dropPending(p);
    }
}

void ModalWindowController::fitPresentation(quint64 id)
{
    if (m_isPresenting && id == m_currentId)
        fitInPlace();
}

bool ModalWindowController::isOpen(quint64 id) const
{
    return id != 0 && ((m_isPresenting && id == m_currentId) || m_pending.count(id) > 0);
}

void ModalWindowController::userClosed(SecondaryWindow* window)
{
    if (window != m_window.data())
        return;
    // The close box: the window goes, and its on-close action runs once (a
    // view waiting for it, such as a preview, can then open again).
    m_window = nullptr;
    window->deleteLater();
    finishPresentation();
}

QPoint ModalWindowController::placeFor(const QSize& frameSize) const
{
    const QRect area = opening::workArea(m_screen);
    const QPoint corner = m_anchorSnapshot
                              ? placement::besideAnchor(area, m_anchorSnapshot->frame, frameSize, 12).topLeft
                              : placement::centredIn(area, frameSize);
    return placement::clampInto(placement::cornerArea(area, m_frame), corner, frameSize);
}

void ModalWindowController::fitInPlace()
{
    SecondaryWindow* window = m_window.data();
    const QRect area = opening::workArea(m_screen);
    if (!window || !area.isValid())
        return;
    // The size its content wants now, within the room from where its frame
    // stands to the bottom of the work area: it grows or shrinks in place,
    // and is never moved.
    QSize room = placement::contentRoom(area, m_frame);
    if (window->isVisible()) {
        const int below = area.y() + area.height() - window->frameGeometry().top();
        room.setHeight(std::min(room.height(), below - m_frame.top() - m_frame.bottom()));
    }
    const QSize size = window->sizeWithin(room);
    if (size != window->size())
        window->setFixedSize(size);
}

QWidget* ModalWindowController::findAnchorWindow() const
{
    auto usable = [this](QWidget* w) {
        return w && w->isVisible() && w != m_window.data() && w->isWindow() &&
               !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip);
    };
    if (QWidget* active = QApplication::activeWindow(); usable(active))
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (usable(w) && levelOf(w) == placement::kPopoverLevel)
            return w;
    }
    for (QWidget* w : windows) {
        if (usable(w))
            return w;
    }
    return nullptr;
}

std::optional<ModalWindowController::AnchorSnapshot> ModalWindowController::makeAnchorSnapshot()
{
    QWidget* anchor = findAnchorWindow();
    if (!anchor)
        return std::nullopt;
    AnchorSnapshot snapshot{anchor->frameGeometry(), anchor->screen(), levelOf(anchor), anchor};
    if (snapshot.level == placement::kPopoverLevel)
        anchor->hide(); // the popover closes
    else if (anchor != m_window.data())
        anchor->lower();
    return snapshot;
}

} // namespace wisp

#include "ModalWindowController.moc"
