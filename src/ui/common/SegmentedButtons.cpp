/*
 * The button group holds the choice: a segment's id is its position, and the checked id is the
 * current index. setTexts() creates or relabels the segments; clicks and setCurrentIndex() both
 * end in the group's toggle signal, where it is decided whether to announce the change. The bar
 * paints the ground and outline, and the segments paint themselves on top.
 */
#include "ui/common/SegmentedButtons.h"

#include "app/AppStyle.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace wisp {

namespace {

// Used both around the segments and between them.
constexpr int kInset = 2;
constexpr qreal kRadius = 6;

class Segment : public QAbstractButton {
public:
    explicit Segment(QWidget* parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(Fonts::font(Fonts::Style::Callout));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // Measured in the regular weight; the checked text is drawn bolder and takes its extra
        // width from the 24 px of padding.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 10};
    }
    // Keeps a layout from squeezing a segment below its text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) { // raised: the field colour, outlined in the accent as a chosen card is
            p.setPen(QPen(tintColor(Tint::Blue, isDarkPalette(palette())), 1.0));
            p.setBrush(palette().color(QPalette::Base));
            // Half a pixel in, the 1 px line falls on whole pixels: a 100 px wide segment is
            // outlined from 0.5 to 99.5.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 1, kRadius - 1);
        }
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
        }
        // A copy, so the bold weight never changes the widget's own font or its size hint.
        QFont f = font();
        if (isChecked())
            f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SegmentedButtons::SegmentedButtons(QWidget* parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(kInset);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A click and assistive technology's toggle both check a segment; only
    // the choices made here by the user are announced.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A change toggles two segments: going from 0 to 2 reports 0 off and 2 on, and only the
        // second is passed on.
        if (checked && !m_settingIndex)
            emit currentIndexChanged(id);
    });
}

void SegmentedButtons::setTexts(const QStringList& texts)
{
    // With an equal count the buttons stay, and with them the choice and the keyboard focus.
    if (m_group->buttons().size() != texts.size()) {
        // Read before the buttons are deleted, as the group loses its checked id with them.
        const int current = currentIndex();
        qDeleteAll(m_group->buttons());
        for (int i = 0; i < texts.size(); ++i) {
            auto* segment = new Segment(this);
            segment->setObjectName(QStringLiteral("segment%1").arg(i));
            m_group->addButton(segment, i);
            layout()->addWidget(segment);
        }
        // With no earlier choice (-1) the first segment is checked; neither case sends a signal.
        setCurrentIndex(current < 0 ? 0 : current);
    }
    for (int i = 0; i < texts.size(); ++i) {
        m_group->button(i)->setText(texts[i]);
        m_group->button(i)->setAccessibleName(texts[i]);
    }
    updateGeometry();
}

// -1 while no segment is checked.
int SegmentedButtons::currentIndex() const { return m_group->checkedId(); }

void SegmentedButtons::setCurrentIndex(int index)
{
    // An index without a segment changes nothing.
    if (QAbstractButton* button = m_group->button(index)) {
        // The group's signal arrives inside setChecked(), so the flag needs to be up only around
        // that call.
        m_settingIndex = true;
        button->setChecked(true);
        m_settingIndex = false;
    }
}

QAbstractButton* SegmentedButtons::segment(int index) const { return m_group->button(index); }

void SegmentedButtons::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Outlined as the fields are (3:1 against what is around it), on whole
    // pixels so the line draws in its own colour.
    p.setPen(QPen(AppStyle::controlOutline(palette()), 1.0));
    p.setBrush(palette().color(QPalette::Button));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

} // namespace wisp
