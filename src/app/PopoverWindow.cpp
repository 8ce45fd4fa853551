#include "app/PopoverWindow.h"

#include "app/ModalWindowController.h"
#include "app/WindowPlacement.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace wisp {

PopoverWindow::PopoverWindow(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("popoverWindow"));
    setWindowTitle(QStringLiteral("Wisp Backup"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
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

QSize PopoverWindow::wantedSize() const
{
    const QMargins m = layout()->contentsMargins();
    return m_content->size() + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void PopoverWindow::setWindowSize(const QSize& size)
{
    if (m_popoverMode) {
        setFixedSize(size);
    } else {
        setMinimumSize(QSize(200, 150));
        setMaximumSize(wantedSize());
        resize(size);
    }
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
    if (!event->spontaneous())
        emit appeared();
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
