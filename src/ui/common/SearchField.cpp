/*
 * Makes an icon and a text field look like one control: the inner field gives up its frame and
 * this widget paints one around both. Since the frame depends on the inner field's focus, an event
 * filter on that field asks for a repaint whenever focus comes or goes.
 */
#include "ui/common/SearchField.h"

#include "ui/common/TintedIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionFrame>

namespace wisp {

SearchField::SearchField(QWidget* parent) : QWidget(parent), m_field(new QLineEdit(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 8, 4);
    row->setSpacing(8);
    row->addWidget(new TintedIcon(QStringLiteral("magnifyingglass"), QPalette::PlaceholderText, 14, this));
    m_field->setFrame(false);
    m_field->setClearButtonEnabled(true);
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    // Focus given to this widget goes to the text field.
    setFocusProxy(m_field);
}

void SearchField::paintEvent(QPaintEvent*)
{
    QStyleOptionFrame option;
    option.initFrom(this);
    // Styles such as Fusion draw the panel's frame only for a line width above 0.
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (m_field->hasFocus())
        option.state |= QStyle::State_HasFocus;
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, this);
}

bool SearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update(); // the frame shows where the keyboard is
    // The event is only observed, and still reaches the field.
    return QWidget::eventFilter(watched, event);
}

} // namespace wisp
