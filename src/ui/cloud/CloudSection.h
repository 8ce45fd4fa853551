#pragma once

#include "ui/common/Card.h"

class QLabel;
class QVBoxLayout;

namespace wisp {

// The frame of the Cloud Sync tab's sections and of the dashboard's cloud
// card: a card with rounded corners of radius 12, its title in the headline
// font (when given), and a column below it.
class CloudSection : public Card {
    Q_OBJECT
public:
    explicit CloudSection(const QString& title, QWidget* parent = nullptr, int inset = 16, int spacing = 16);

    QVBoxLayout* column() const { return m_column; }
    QLabel* titleLabel() const { return m_title; }

private:
    QLabel* m_title = nullptr;
    QVBoxLayout* m_column;
};

} // namespace wisp
