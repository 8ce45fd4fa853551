/*
 * Lays out a band with the icon, title and subtitle on the left, two counters after them and a row
 * for extra controls last. Both counters are built hidden in the constructor, and setCounter fills
 * one and shows it. Their value colours live in each label's own palette, so they are worked out
 * again when a tint is set and when the header's palette changes. The background and the bottom
 * line are painted by hand from the current palette.
 */
#include "ui/common/TabHeader.h"

#include "ui/common/Fonts.h"
#include "ui/common/TintedIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace wisp {

TabHeader::TabHeader(const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(16);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    const QFont titleFont = Fonts::font(Fonts::Style::Title2, QFont::Bold);
    // The symbol is as tall as a line of the title's font, so the two stay in step if the font
    // changes size.
    m_icon = new TintedIcon(symbol, Tint::Blue, QFontMetrics(titleFont).height(), this);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("tabHeaderTitle"));
    m_title->setFont(titleFont);
    m_title->setAccessibleName(title);
    titleRow->addWidget(m_icon);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("tabHeaderSubtitle"));
    m_subtitle->setFont(Fonts::font(Fonts::Style::Caption));
    // A foreground role is looked up in the palette at each paint, so this text follows a theme
    // change without applyTints.
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    m_subtitle->setWordWrap(true);
    texts->addLayout(titleRow);
    texts->addWidget(m_subtitle);
    // The stretch of 1 gives the spare width to the texts, which pushes the counters and controls
    // to the trailing end.
    row->addLayout(texts, 1);

    for (Counter& counter : m_counters) {
        counter.box = new QWidget(this);
        auto* column = new QVBoxLayout(counter.box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        counter.value = new QLabel(counter.box);
        counter.value->setFont(Fonts::font(Fonts::Style::Headline, QFont::Bold));
        counter.value->setAlignment(Qt::AlignRight);
        counter.caption = new QLabel(counter.box);
        counter.caption->setFont(Fonts::font(Fonts::Style::Caption));
        counter.caption->setForegroundRole(QPalette::PlaceholderText);
        counter.caption->setAlignment(Qt::AlignRight);
        column->addWidget(counter.value);
        column->addWidget(counter.caption);
        // A hidden widget takes no room in a layout, so an unused counter leaves no gap.
        counter.box->hide();
        row->addWidget(counter.box, 0, Qt::AlignVCenter);
    }
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(8);
    row->addLayout(m_trailing);
}

void TabHeader::setSymbolTint(Tint tint) { m_icon->setTint(tint); }

void TabHeader::setCounter(int index, const QString& value, const QString& caption, Tint tint)
{
    // Index 0 picks the first counter and every other value the second, so the array is not read
    // out of bounds.
    Counter& counter = m_counters[index == 0 ? 0 : 1];
    counter.value->setText(value);
    // The tint must be stored before applyTints runs, as that reads it from the counter.
    counter.tint = tint;
    counter.caption->setText(caption);
    applyTints();
    counter.box->setAccessibleName(value + QLatin1Char(' ') + caption);
    counter.box->show();
}

// Keeps the caption and tint, and doesn't show the box: a counter that setCounter has not filled
// stays hidden. The accessible name is joined again from the new value and the present caption, so
// "3" over "Failed" is read as "3 Failed".
void TabHeader::setCounterValue(int index, const QString& value)
{
    Counter& counter = m_counters[index == 0 ? 0 : 1];
    counter.value->setText(value);
    counter.box->setAccessibleName(value + QLatin1Char(' ') + counter.caption->text());
}

QLabel* TabHeader::counterValueLabel(int index) const { return m_counters[index == 0 ? 0 : 1].value; }

void TabHeader::addTrailingWidget(QWidget* widget) { m_trailing->addWidget(widget, 0, Qt::AlignVCenter); }

void TabHeader::applyTints()
{
    const bool dark = isDarkPalette(palette());
    for (Counter& counter : m_counters) {
        // Starts from the label's own palette and replaces one role, leaving its other colours as
        // they were.
        QPalette pal = counter.value->palette();
        pal.setColor(QPalette::WindowText, tintColor(counter.tint, dark));
        counter.value->setPalette(pal);
    }
}

void TabHeader::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyTints();
    QWidget::changeEvent(event);
}

void TabHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    p.setPen(withOpacity(palette().color(QPalette::Text), 0.08));
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

} // namespace wisp
