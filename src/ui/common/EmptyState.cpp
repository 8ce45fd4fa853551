/*
 * Builds a centred column of icon, title and message between two stretches, all at construction.
 * addButton relies on that column later, placing its button just above the closing stretch.
 */
#include "ui/common/EmptyState.h"

#include "ui/common/Fonts.h"
#include "ui/common/TintButton.h"
#include "ui/common/TintedIcon.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wisp {

EmptyState::EmptyState(const QString& symbol, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    setMinimumHeight(200);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new TintedIcon(symbol, QPalette::PlaceholderText, 48, this), 0, Qt::AlignHCenter);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_title->setFont(Fonts::font(Fonts::Style::Title2));
    // Using a palette role rather than a fixed colour lets the text follow palette changes.
    m_title->setForegroundRole(QPalette::PlaceholderText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_message = new QLabel(message, this);
    m_message->setObjectName(QStringLiteral("emptyStateMessage"));
    m_message->setFont(Fonts::font(Fonts::Style::Body));
    m_message->setForegroundRole(QPalette::PlaceholderText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // A hidden label takes no room in the layout, so an empty message leaves no gap under the
    // title.
    m_message->setVisible(!message.isEmpty());
    column->addWidget(m_message);
    column->addStretch(1);
}

QPushButton* EmptyState::addButton(const QString& text)
{
    // The way out of the empty state is the prominent, accent-coloured button.
    auto* button = new TintButton(text, Tint::Blue, TintButton::Look::Filled, this);
    button->setObjectName(QStringLiteral("emptyStateButton"));
    button->setAccessibleName(text);
    button->setDefault(true);
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The column starts with five items, so the first button goes in at index 4, between message
    // and bottom stretch. A second call inserts at 5, under the first button, and the group stays
    // centred.
    column->insertWidget(column->count() - 1, button, 0, Qt::AlignHCenter);
    return button;
}

} // namespace wisp
