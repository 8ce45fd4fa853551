#include "app/AppStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace wisp {

namespace {

struct IndicatorColors {
    QColor outline;
    QColor fill;
    QColor mark;
};

// Off: the field's colour inside an outline that stands out from any
// background (3:1 at least); on: the accent with a white mark.
IndicatorColors indicatorColors(const QStyleOption& option)
{
    const QPalette& p = option.palette;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool on = option.state & (QStyle::State_On | QStyle::State_NoChange);
    IndicatorColors c;
    if (!enabled) {
        c.outline = p.color(QPalette::Disabled, QPalette::Text);
        c.fill = on ? p.color(QPalette::Disabled, QPalette::Window) : p.color(QPalette::Disabled, QPalette::Base);
        c.mark = c.outline;
        return c;
    }
    if (on) {
        c.outline = c.fill = p.color(QPalette::Highlight);
        c.mark = p.color(QPalette::HighlightedText);
    } else {
        c.outline = option.state & QStyle::State_MouseOver ? p.color(QPalette::Highlight)
                                                            : p.color(QPalette::PlaceholderText);
        c.fill = p.color(QPalette::Base);
    }
    if (option.state & QStyle::State_Sunken)
        c.fill = c.fill.darker(110);
    return c;
}

} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element != PE_IndicatorRadioButton && element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const IndicatorColors c = indicatorColors(*option);
    const QRectF box = QRectF(option->rect).adjusted(1.0, 1.0, -1.0, -1.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(c.outline, 1.2));
    painter->setBrush(c.fill);
    if (element == PE_IndicatorRadioButton) {
        painter->drawEllipse(box);
        if (option->state & State_On) {
            const qreal dot = box.width() * 0.4;
            painter->setPen(Qt::NoPen);
            painter->setBrush(c.mark);
            painter->drawEllipse(QRectF(box.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
        }
    } else {
        painter->drawRoundedRect(box, 3.0, 3.0);
        painter->setPen(QPen(c.mark, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        const qreal w = box.width();
        const qreal h = box.height();
        if (option->state & State_NoChange) {
            painter->drawLine(QPointF(box.left() + w * 0.25, box.center().y()),
                              QPointF(box.right() - w * 0.25, box.center().y()));
        } else if (option->state & State_On) {
            QPainterPath tick;
            tick.moveTo(box.left() + w * 0.22, box.top() + h * 0.52);
            tick.lineTo(box.left() + w * 0.42, box.top() + h * 0.72);
            tick.lineTo(box.left() + w * 0.78, box.top() + h * 0.30);
            painter->drawPath(tick);
        }
    }
    painter->restore();
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const
{
    if (hint == SH_LineEdit_PasswordCharacter)
        return 0x2022;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace wisp
