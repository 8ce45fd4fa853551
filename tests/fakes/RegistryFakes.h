#pragma once

#include "platform/FileReveal.h"
#include "platform/FolderChooser.h"
#include "store/ProjectHotKeyRegistrar.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace wisp::test {

// A folder chooser that answers with a preset folder (none = Cancel) and
// remembers what it was asked.
class FakeFolderChooser final : public FolderChooser {
public:
    std::optional<QString> answer;
    QList<Request> requests;
    std::function<void()> whileOpen; // runs while the chooser is "open"

    std::optional<QString> chooseDirectory(const Request& request) override
    {
        requests << request;
        if (whileOpen)
            whileOpen();
        return answer;
    }
};

class FakeFileRevealer final : public FileRevealer {
public:
    QStringList revealed;
    QStringList openedFolders;
    QStringList openedPaths;
    void reveal(const QString& path) override { revealed << path; }
    void openFolder(const QString& path) override { openedFolders << path; }
    void openPath(const QString& path) override { openedPaths << path; }
};

// Records the registry's hot-key calls as text lines:
// "unregisterAll", "register <name> <keyCode>", "unregister <name>".
class RecordingHotKeyRegistrar final : public ProjectHotKeyRegistrar {
public:
    QStringList calls;

    void unregisterAllHotKeys() override { calls << QStringLiteral("unregisterAll"); }
    void registerHotKey(const ProjectPtr& project, const BackupConfiguration& configuration) override
    {
        calls << QStringLiteral("register %1 %2").arg(project->name.value_or(QString()))
                     .arg(configuration.hotKeyKeyCode);
    }
    void unregisterHotKey(const ProjectPtr& project) override
    {
        calls << QStringLiteral("unregister %1").arg(project->name.value_or(QString()));
    }
};

} // namespace wisp::test
