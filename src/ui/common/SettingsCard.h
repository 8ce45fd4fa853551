#pragma once

#include "ui/common/Card.h"

#include <QFrame>
#include <QString>

class QLabel;
class QLayout;
class QVBoxLayout;

namespace wisp {

// The frame of every card of the Schedule tab and of every Settings page: a
// card with 12 px corners holding a column, its title (headline, semibold) first, then
// the card's rows, 16 px apart, 20 px inside the edge.
class SettingsCard : public Card {
    Q_OBJECT
public:
    explicit SettingsCard(const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    void addWidget(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {});
    void addLayout(QLayout* layout);

    // The text styles the cards share.
    // Headline, primary colour (a card's sub-heading).
    static QLabel* heading(const QString& text, QWidget* parent = nullptr, bool semibold = false);
    // Caption, secondary colour, wrapping.
    static QLabel* caption(const QString& text, QWidget* parent = nullptr);
    // Body size, secondary colour.
    static QLabel* secondary(const QString& text, QWidget* parent = nullptr);
    // A card-wide horizontal rule.
    static QFrame* divider(QWidget* parent = nullptr);

private:
    QLabel* m_title = nullptr;
    QVBoxLayout* m_column = nullptr;
};

} // namespace wisp
