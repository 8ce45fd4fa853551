#pragma once

#include <QWidget>

namespace wisp {

// The window DescriptionInputManager shows a request in. The interface
// supplies it (DescriptionInputManager::installWindowFactory at start-up); the
// window shows the manager's state and reports the user's choice, the manager
// decides what happens.
class DescriptionInputWindow : public QWidget {
    Q_OBJECT
public:
    explicit DescriptionInputWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {})
        : QWidget(parent, flags)
    {
    }

    // Shows the window in front with the keyboard focus.
    virtual void present() = 0;
    // Closes the window without asking to cancel (the manager closing it);
    // from then on it follows nothing and may outlive the manager.
    virtual void dismiss() = 0;

signals:
    void confirmRequested();
    void cancelRequested();
};

} // namespace wisp
