#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace wisp {

// Asks the user to pick one folder, modally, in a window above the one that
// asked.
class FolderChooser {
public:
    struct Request {
        QString prompt;           // the accept button's text
        QString message;          // shown above the folder list
        QString startDirectory;   // where the chooser opens
        QWidget* opener = nullptr; // the window it is asked from (none: the one with the keyboard)
    };

    virtual ~FolderChooser() = default;
    // The chosen folder's absolute path; none when the user cancelled.
    virtual std::optional<QString> chooseDirectory(const Request& request) = 0;

    // The process's chooser (a QFileDialog unless a test set another).
    static FolderChooser& shared();
    // Tests: use `chooser` (not owned; null restores the default).
    static void setSharedForTesting(FolderChooser* chooser);
};

} // namespace wisp
