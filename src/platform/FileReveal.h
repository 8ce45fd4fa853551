#pragma once

#include <QString>

namespace wisp {

// Shows a file or folder in the desktop's file manager: the file manager's
// "ShowItems" D-Bus call (asynchronous, with a time limit), falling back to
// opening the containing folder. Never blocks the caller.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const QString& path) = 0;

    // The process's revealer (the D-Bus one unless a test set another).
    static FileRevealer& shared();
    // Tests: use `revealer` (not owned; null restores the default).
    static void setSharedForTesting(FileRevealer* revealer);
};

} // namespace wisp
