/*
 * Builds a titled card around one vertical column, into which callers append widgets or whole
 * layouts below the title. The label and rule helpers are static and keep no state, so a row can
 * be made before it has a parent; adding it to the column then makes the card its parent.
 */
#include "ui/common/SettingsCard.h"

#include "ui/common/Fonts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wisp {

namespace {

void useSecondaryColour(QWidget* widget)
{
    // A QLabel draws its text in WindowText, so the palette's secondary colour is copied into that
    // role.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    widget->setPalette(palette);
}

} // namespace

SettingsCard::SettingsCard(const QString& title, QWidget* parent) : Card(parent)
{
    setRadius(12);
    // The 20 px inset comes from the column alone; a margin on the card itself would add to it.
    setContentsMargins(0, 0, 0, 0);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(16);
    m_title = heading(title, this, true);
    m_title->setObjectName(QStringLiteral("settingsCardTitle"));
    m_title->setAccessibleName(title);
    m_column->addWidget(m_title);
}

void SettingsCard::addWidget(QWidget* widget, int stretch, Qt::Alignment alignment)
{
    m_column->addWidget(widget, stretch, alignment);
}

void SettingsCard::addLayout(QLayout* layout)
{
    m_column->addLayout(layout);
}

QLabel* SettingsCard::heading(const QString& text, QWidget* parent, bool semibold)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::font(Fonts::Style::Headline, semibold ? QFont::DemiBold : QFont::Normal));
    return label;
}

QLabel* SettingsCard::caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::font(Fonts::Style::Caption));
    label->setWordWrap(true);
    useSecondaryColour(label);
    return label;
}

QLabel* SettingsCard::secondary(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    useSecondaryColour(label);
    return label;
}

QFrame* SettingsCard::divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    // A plain HLine frame is drawn in WindowText, which would give a rule as strong as the text;
    // Mid makes it fainter.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Mid));
    line->setPalette(palette);
    return line;
}

} // namespace wisp
