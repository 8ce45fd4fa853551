#pragma once

#include <QWidget>

class QLineEdit;

namespace wisp {

// A search field: the magnifier and a frameless text field inside one frame
// drawn as the style draws a text field's (the same outline, the focus ring
// while the text field has the keyboard).
class SearchField : public QWidget {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_field;
};

} // namespace wisp
