#include "app/PopoverWindow.h"

#include "app/ModalWindowController.h"
#include "app/WindowPlacement.h"
#include "platform/TaskbarSkip.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace wisp {

PopoverWindow::PopoverWindow(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_taskbarSkip(&TaskbarSkip::desktop())
{
    setObjectName(QStringLiteral("popoverWindow"));
    setWindowTitle(QStringLiteral("Wisp Backup"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only a screen narrower than the content makes it scroll, sideways;
    // never up and down: the content takes the height there is.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("popoverFrame"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus); // a frame around the content, no stop of Tab
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll);
    setPopoverMode(true);
}

void PopoverWindow::setPopoverMode(bool popover)
{
    m_popoverMode = popover;
    // A frameless popover draws its own thin border.
    layout()->setContentsMargins(popover ? 1 : 0, popover ? 1 : 0, popover ? 1 : 0, popover ? 1 : 0);
    if (popover) {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        ModalWindowController::setLevel(this, placement::kPopoverLevel);
    } else {
        setWindowFlags(Qt::Window);
        ModalWindowController::setLevel(this, 0);
    }
}

QSize PopoverWindow::wantedSize() const { return m_content->sizeHint().grownBy(layout()->contentsMargins()); }

void PopoverWindow::setWindowSize(const QSize& size)
{
    if (m_popoverMode) {
        setFixedSize(size);
    } else {
        // Its user may make it smaller, but not narrower than it opened nor
        // shorter than the content needs, and never larger than the content.
        const QSize wanted = wantedSize();
        const int leastHeight = m_content->minimumSizeHint().grownBy(layout()->contentsMargins()).height();
        setMinimumSize(QSize(std::min(wanted.width(), size.width()), std::min(leastHeight, size.height())));
        setMaximumSize(wanted);
        resize(size);
    }
    fitContent(size);
}

void PopoverWindow::fitContent(const QSize& windowSize)
{
    QSize room = windowSize.shrunkBy(layout()->contentsMargins());
    const QSize wanted = m_content->sizeHint();
    if (wanted.width() > room.width())
        room.rheight() -= m_scroll->horizontalScrollBar()->sizeHint().height();
    const int height = std::max(m_content->minimumSizeHint().height(), std::min(room.height(), wanted.height()));
    m_content->resize(wanted.width(), height);
}

void PopoverWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitContent(event->size());
}

void PopoverWindow::paintEvent(QPaintEvent*)
{
    if (!m_popoverMode)
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PopoverWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_popoverMode) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // The window is made and not mapped yet: the window manager finds the
    // states when it takes the window on. A window manager drops them when
    // the window is hidden, and Qt may make the window anew when the mode
    // changes, so each showing asks again.
    QWindow* handle = windowHandle();
    if (m_popoverMode && handle) {
        m_taskbarSkip->skipTaskbarAndPager(handle);
        m_skipOnceMapped = true;
        handle->installEventFilter(this);
    }
    emit appeared();
}

bool PopoverWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && m_skipOnceMapped && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        m_skipOnceMapped = false;
        if (m_popoverMode)
            m_taskbarSkip->skipTaskbarAndPager(windowHandle());
    }
    return QWidget::eventFilter(watched, event);
}

void PopoverWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        emit disappeared();
}

void PopoverWindow::closeEvent(QCloseEvent* event)
{
    // Closing only hides it: the app keeps running.
    event->ignore();
    hide();
}

} // namespace wisp
