#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace wisp {

// A check box whose text wraps onto further lines when the window is narrow
// (a plain QCheckBox keeps its text on one line and widens its window).
// Clicking the text toggles the box; screen readers read the text as the
// box's name.
class WrappingCheckBox : public QWidget {
    Q_OBJECT
public:
    explicit WrappingCheckBox(const QString& text, QWidget* parent = nullptr);

    QCheckBox* box() const { return m_box; }
    QLabel* label() const { return m_label; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCheckBox* m_box;
    QLabel* m_label;
};

} // namespace wisp
