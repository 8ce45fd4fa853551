#pragma once

#include <QString>

#include <functional>

namespace wisp {

class FileRevealer;

// Which file-manager step shows a path ("Show in Files" of list rows): select
// an existing file, open an existing folder, fall back to the enclosing
// folder, and when even that is missing hand the path to the desktop.
struct RevealPlan {
    enum class Step { Nothing, SelectFile, OpenFolder, OpenPath };
    Step step = Step::Nothing;
    QString path; // what the step acts on

    // What lies at a path; the file system's answers unless a test gives its own.
    struct Probe {
        std::function<bool(const QString&)> exists;
        std::function<bool(const QString&)> isFolder;
        static Probe fileSystem();
    };

    // `path` may start with "~" (the home folder). `isFile`: select a file
    // that exists; false opens the folder that holds it instead.
    static RevealPlan make(const QString& path, bool isFile, const Probe& probe = Probe::fileSystem());

    bool operator==(const RevealPlan&) const = default;
};

// Carries out the plan for `path` through `revealer` in a later event-loop
// turn (the button's click returns first). Reports nothing.
void revealInFileManager(FileRevealer& revealer, const QString& path, bool isFile);

} // namespace wisp
