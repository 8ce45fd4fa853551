/*
 * Pairs a textless QCheckBox with a word-wrapping label and turns a left-button release on the
 * label into a click of the box, so the box alone holds the checked state.
 */
#include "ui/common/WrappingCheckBox.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace wisp {

WrappingCheckBox::WrappingCheckBox(const QString& text, QWidget* parent)
    : QWidget(parent), m_box(new QCheckBox(this)), m_label(new QLabel(text, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_box->setAccessibleName(text);
    m_label->setWordWrap(true);
    m_label->setBuddy(m_box);
    m_label->installEventFilter(this);
    // Top alignment keeps the box beside the first line when the text wraps.
    row->addWidget(m_box, 0, Qt::AlignTop);
    row->addWidget(m_label, 1);
}

bool WrappingCheckBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease && m_box->isEnabled()
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // click() toggles as a press on the box would, signals included.
        m_box->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace wisp
