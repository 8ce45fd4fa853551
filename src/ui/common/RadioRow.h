#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QRadioButton;

namespace wisp {

// One choice of a set: a radio button with its title, and a description
// under the title. Put the rows' buttons in one QButtonGroup.
class RadioRow : public QWidget {
    Q_OBJECT
public:
    RadioRow(const QString& title, const QString& description, QWidget* parent = nullptr);

    QRadioButton* button() const { return m_button; }
    void setChecked(bool checked);

signals:
    // Every click, also on the choice already made, and the button turned on
    // by assistive technology; not setChecked().
    void clicked();

private:
    quint64 m_clicks = 0;
    QRadioButton* m_button = nullptr;
    QLabel* m_description = nullptr;
};

} // namespace wisp
