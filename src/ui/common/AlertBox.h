#pragma once

#include <QMessageBox>
#include <QPointer>

namespace wisp {

// A message box that belongs to the window it was opened from: it opens above
// that window (also when the window stays on top of everything), takes the
// keyboard, is modal to it and goes with it; once answered, the keyboard goes
// back to it. It opens centred over that window, its frame inside the work
// area, and stays where it opened. Without an opener it belongs to the window that has the
// keyboard, and with none of ours it is modal to the whole application. The
// window title is the alert's title, and the box is wide enough for its title
// bar; buttons are named for screen readers.
class AlertBox : public QMessageBox {
    Q_OBJECT
public:
    AlertBox(Icon icon, const QString& title, const QString& text, QWidget* opener = nullptr);

    // A button with `text` as its label and accessible name.
    QPushButton* addNamedButton(const QString& text, ButtonRole role);

    // The window it belongs to (null when none).
    QWidget* opener() const { return m_opener.data(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> m_opener;
    bool m_titleFitted = false;
};

} // namespace wisp
