#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace wisp {

// What a list shows when it has nothing: a large grey symbol, a title, a
// wrapped message and, optionally, one button. At least 200 px high. Texts
// are given already localised.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& symbol, const QString& title, const QString& message, QWidget* parent = nullptr);

    // Adds the button under the message (a default-looking push button).
    QPushButton* addButton(const QString& text);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }

private:
    QLabel* m_title;
    QLabel* m_message;
};

} // namespace wisp
