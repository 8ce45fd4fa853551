#include "ui/common/ScrollPage.h"

#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace wisp {

ScrollPage::ScrollPage(QWidget* parent) : QScrollArea(parent), m_body(new QWidget)
{
    setObjectName(QStringLiteral("scrollPage"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No stop of Tab of its own, which nothing names or marks: Tab goes from
    // control to control in it, and the page follows.
    setFocusPolicy(Qt::NoFocus);
    m_body->setObjectName(QStringLiteral("scrollPageBody"));
    m_body->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(16);
    setWidget(m_body);
    m_glide = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_glide->setDuration(300);
    m_glide->setEasingCurve(QEasingCurve::InOutQuad);
}

void ScrollPage::scrollToTop(bool animated)
{
    m_glide->stop();
    QScrollBar* bar = verticalScrollBar();
    if (!animated || bar->value() == bar->minimum()) {
        bar->setValue(bar->minimum());
        return;
    }
    m_glide->setStartValue(bar->value());
    m_glide->setEndValue(bar->minimum());
    m_glide->start();
}

bool ScrollPage::focusNextPrevChild(bool next)
{
    // Qt moves the focus on from a control that is hidden or disabled while it
    // has it; only a move the user asked for scrolls.
    const QWidget* leaving = window()->focusWidget();
    if (leaving && isAncestorOf(leaving) && (!leaving->isVisible() || !leaving->isEnabled()))
        return QWidget::focusNextPrevChild(next);
    return QScrollArea::focusNextPrevChild(next);
}

void ScrollPage::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    QTimer::singleShot(100, this, [this] { scrollToTop(); });
}

} // namespace wisp
