/*
 * Sets up a card whose single column starts with an optional headline, ready for callers to add
 * their content below.
 */
#include "ui/cloud/CloudSection.h"

#include "ui/common/Fonts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wisp {

CloudSection::CloudSection(const QString& title, QWidget* parent, int inset, int spacing) : Card(parent)
{
    setRadius(12);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(inset, inset, inset, inset);
    m_column->setSpacing(spacing);
    // An empty title makes no label, so titleLabel() stays null and callers must check it.
    if (!title.isEmpty()) {
        m_title = new QLabel(title, this);
        m_title->setFont(Fonts::font(Fonts::Style::Headline));
        m_title->setContentsMargins(4, 0, 4, 0);
        m_title->setAccessibleName(title);
        m_column->addWidget(m_title);
    }
}

} // namespace wisp
