#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace wisp::test {

// The layers of src/ as the "Layers" table of docs/ARCHITECTURE.md states
// them. A row is a layer: its number (or "any"), its folders ("util/"), and
// what its folders may include besides lower layers: folders ("app/") or
// headers ("backup/BackupConfiguration.h"). What the "any" row names, every
// folder may include.
struct LayerRules {
    QHash<QString, int> layerOf;
    QHash<QString, QStringList> alsoIncludes; // by folder; "" holds the "any" row's
    QStringList problems;                     // rows that could not be read

    static LayerRules fromMarkdown(const QString& markdown);

    // Whether a file in `folder` may include `target` ("backup/BackupManager.h").
    bool allows(const QString& folder, const QString& target) const;
};

// Every include under `sourceRoot` the rules forbid, as
// "store/DataManager.cpp:12: store -> backup: #include \"backup/BackupManager.h\"",
// and every folder the rules give no layer. Includes that name no folder of
// the rules (a header beside the file, a library's) are not checked.
QStringList layerViolations(const QString& sourceRoot, const LayerRules& rules);

} // namespace wisp::test
