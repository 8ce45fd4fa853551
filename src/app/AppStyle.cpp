#include "app/AppStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace wisp {

namespace {

struct IndicatorColors {
    QColor outline;
    QColor fill;
    QColor mark;
};

// `from` moved `share` of the way to `to`.
QColor mixed(const QColor& from, const QColor& to, qreal share)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

// Off: the field's colour inside the fields' outline, which stands out from
// any background (3:1 at least); a radio button's ring, whose curve never
// covers whole pixels where it runs aslant, in the secondary text colour
// (4.5:1 at least), so that what antialiasing leaves of it still stands out
// 3:1 at every angle. On: the accent with a white mark. Disabled: a flat face
// and a ring halfway to it, plainly paler than an enabled one (an inactive
// control needs no 3:1; its label says it is disabled).
IndicatorColors indicatorColors(const QStyleOption& option, bool ring)
{
    const QPalette& p = option.palette;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool on = option.state & (QStyle::State_On | QStyle::State_NoChange);
    IndicatorColors c;
    if (!enabled) {
        c.fill = p.color(QPalette::Disabled, QPalette::Window);
        c.mark = p.color(QPalette::Disabled, QPalette::Text);
        c.outline = mixed(c.mark, c.fill, 0.5);
        return c;
    }
    if (on) {
        c.outline = c.fill = p.color(QPalette::Highlight);
        c.mark = p.color(QPalette::HighlightedText);
    } else if (option.state & QStyle::State_MouseOver) {
        c.outline = p.color(QPalette::Highlight);
        c.fill = p.color(QPalette::Base);
    } else {
        c.outline = ring ? p.color(QPalette::PlaceholderText) : AppStyle::controlOutline(p);
        c.fill = p.color(QPalette::Base);
    }
    if (option.state & QStyle::State_Sunken)
        c.fill = c.fill.darker(110);
    return c;
}

// `option` as its own type with `palette`, handed to `draw`; false when it
// is not of that type.
template <typename Option>
bool drawRecoloured(const QStyleOption* option, const QPalette& palette,
                    const std::function<void(const QStyleOption*)>& draw)
{
    const auto* typed = qstyleoption_cast<const Option*>(option);
    if (!typed)
        return false;
    Option copy(*typed);
    copy.palette = palette;
    draw(&copy);
    return true;
}

// A check box's corners: the box's, and the rounder ones of its inside.
constexpr qreal kBoxRadius = 3.0;
constexpr qreal kBoxInnerRadius = 3.5;

// Fusion's outline of a control is its window colour made darker by 140 %.
constexpr int kFusionOutlineDarkening = 140;

// Fusion outlines the default button (and the control with the focus) in the
// highlight made a fifth darker, but lifts a bright one to a fixed, paler
// shade: on a light window that is a pale blue (2.7:1). A highlight no
// brighter than this keeps the darker shade.
constexpr int kBrightestOutlinedHighlight = 200;

} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QColor AppStyle::controlOutline(const QPalette& palette)
{
    constexpr qreal toField = 0.2;
    return mixed(palette.color(QPalette::PlaceholderText), palette.color(QPalette::Base), toField);
}

const QPalette& AppStyle::outlinedPalette(const QPalette& palette) const
{
    const QColor outline = controlOutline(palette);
    int hue = 0, saturation = 0, value = 0;
    outline.getHsv(&hue, &saturation, &value);
    const QColor window = QColor::fromHsv(hue, saturation, std::min(255, value * kFusionOutlineDarkening / 100));
    if (palette.color(QPalette::Window) == window)
        return palette; // drawn within a control already recoloured
    auto found = m_outlined.find(palette.cacheKey());
    if (found == m_outlined.end()) {
        if (m_outlined.size() > 64)
            m_outlined.clear();
        QPalette outlined = palette;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            outlined.setColor(group, QPalette::Window, window);
        if (palette.color(QPalette::Window).lightness() > 128) {
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                QColor highlight = palette.color(group, QPalette::Highlight);
                if (highlight.value() > kBrightestOutlinedHighlight) {
                    highlight.setHsv(highlight.hue(), highlight.saturation(), kBrightestOutlinedHighlight);
                    outlined.setColor(group, QPalette::Highlight, highlight);
                }
            }
        }
        found = m_outlined.insert(palette.cacheKey(), outlined);
    }
    return *found;
}

void AppStyle::drawOutlined(const QStyleOption* option, const std::function<void(const QStyleOption*)>& draw) const
{
    const QPalette& palette = outlinedPalette(option->palette);
    if (drawRecoloured<QStyleOptionComboBox>(option, palette, draw) ||
        drawRecoloured<QStyleOptionSpinBox>(option, palette, draw) ||
        drawRecoloured<QStyleOptionToolButton>(option, palette, draw) ||
        drawRecoloured<QStyleOptionButton>(option, palette, draw) ||
        drawRecoloured<QStyleOptionFrame>(option, palette, draw))
        return;
    QStyleOption copy(*option);
    copy.palette = palette;
    draw(&copy);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const
{
    if (control != CC_ComboBox && control != CC_SpinBox) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    drawOutlined(option, [&](const QStyleOption* outlined) {
        QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex*>(outlined), painter, widget);
    });
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element == PE_FrameLineEdit || element == PE_PanelButtonCommand) {
        drawOutlined(option, [&](const QStyleOption* outlined) {
            QProxyStyle::drawPrimitive(element, outlined, painter, widget);
        });
        return;
    }
    if (element != PE_IndicatorRadioButton && element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool ring = element == PE_IndicatorRadioButton;
    const IndicatorColors c = indicatorColors(*option, ring);
    const QRectF box = QRectF(option->rect).adjusted(1.0, 1.0, -1.0, -1.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The outline lies whole inside the box. A box's straight sides then
    // fall on whole pixels and draw in the outline's own colour, where a pen
    // across two pixels' edge drew paler than it. A ring's curve crosses
    // pixels aslant: its pen, two pixels wide, leaves most of a pixel covered
    // across it at every angle, where a thinner one left the diagonals pale.
    if (ring) {
        constexpr qreal pen = 2.0;
        painter->setPen(QPen(c.outline, pen));
        painter->setBrush(c.fill);
        painter->drawEllipse(box.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2));
        if (option->state & State_On) {
            const qreal dot = box.width() * 0.4;
            painter->setPen(Qt::NoPen);
            painter->setBrush(c.mark);
            painter->drawEllipse(QRectF(box.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
        }
    } else {
        // The outline is the band between the box and a box a pixel inside
        // it with rounder corners: where a rounded corner turns, the band
        // is a little wider than a pixel, so the corner's pixels, which the
        // curve crosses aslant, are covered whole as the sides' are.
        QPainterPath outer;
        outer.addRoundedRect(box, kBoxRadius, kBoxRadius);
        QPainterPath inner;
        inner.addRoundedRect(box.adjusted(1.0, 1.0, -1.0, -1.0), kBoxInnerRadius, kBoxInnerRadius);
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.outline);
        painter->drawPath(outer.subtracted(inner));
        painter->setBrush(c.fill);
        painter->drawPath(inner);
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
