#pragma once

#include <QString>

namespace wisp {

// Shows files and folders in the desktop's file manager. Every call returns
// at once; failures fall back to opening a folder and are never reported.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    // Selects the item in its folder ("ShowItems"), else opens that folder.
    virtual void reveal(const QString& path) = 0;
    // Opens the folder itself ("ShowFolders"), else with its default program.
    virtual void openFolder(const QString& path) = 0;
    // Hands the path to its default program, whatever lies there.
    virtual void openPath(const QString& path) = 0;

    // The process's revealer (the D-Bus one unless a test set another).
    static FileRevealer& shared();
    // Tests: use `revealer` (not owned; null restores the default).
    static void setSharedForTesting(FileRevealer* revealer);
};

} // namespace wisp
