#include "app/PopoverWindow.h"

#include "app/ModalWindowController.h"
#include "app/WindowPlacement.h"

#include <QCloseEvent>
#include <QKeyEvent>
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
    if (popover) {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        ModalWindowController::setLevel(this, placement::kPopoverLevel);
    } else {
        setWindowFlags(Qt::Window);
        ModalWindowController::setLevel(this, 0);
    }
}

void PopoverWindow::setWindowSize(const QSize& size)
{
    if (m_popoverMode)
        setFixedSize(size);
    else {
        setMinimumSize(QSize(200, 150));
        setMaximumSize(m_content->size());
        resize(size);
    }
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
