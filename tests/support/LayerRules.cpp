/*
 * Reads the layer table out of a Markdown text and checks the quoted includes of a source tree
 * against it. fromMarkdown() turns rows into a rank for each folder and a list of extra
 * permissions, allows() decides a single include from these, and layerViolations() walks the files
 * and reports what allows() refuses. Rows that cannot be read are collected in `problems` and do
 * not stop the parsing, so a caller should look there before relying on the rules.
 */
#include "support/LayerRules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace wisp::test {

namespace {

QStringList backticked(const QString& cell)
{
    static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
    QStringList out;
    for (const QRegularExpressionMatch& m : code.globalMatch(cell))
        out << m.captured(1);
    return out;
}

// The first path component: "backup/BackupManager.h" gives "backup", and a name without a slash
// gives itself.
QString folderOf(const QString& path)
{
    return path.section(QLatin1Char('/'), 0, 0);
}

} // namespace

LayerRules LayerRules::fromMarkdown(const QString& markdown)
{
    LayerRules rules;
    bool inSection = false;
    for (const QString& raw : markdown.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("## "))) {
            // Any other second-level heading ends the section, so tables elsewhere in the document
            // are not taken for layers.
            inSection = line == QLatin1String("## Layers");
            continue;
        }
        if (!inSection || !line.startsWith(QLatin1Char('|')))
            continue;
        // Dropping the leading bar makes cell 0 the layer: "| 2 | `store/` | `app/` |" gives 2,
        // `store/`, `app/` and an empty cell after the closing bar.
        const QStringList cells = line.mid(1).split(QLatin1Char('|'));
        const QString layer = cells.value(0).trimmed();
        bool isNumber = false;
        const int rank = layer.toInt(&isNumber);
        if (!isNumber && layer != QLatin1String("any"))
            continue; // the header and its rule
        if (cells.size() < 3) {
            rules.problems << QStringLiteral("a row without its three columns: ") + line;
            continue;
        }
        QStringList folders;
        for (const QString& name : backticked(cells[1])) {
            if (!name.endsWith(QLatin1Char('/')) || name.count(QLatin1Char('/')) != 1)
                rules.problems << QStringLiteral("not a folder of src/: ") + name;
            else
                folders << name.chopped(1);
        }
        // The "any" row gets the empty folder name as its key, whatever its second cell says, and
        // it receives no rank.
        if (!isNumber)
            folders = {QString()};
        for (const QString& folder : folders) {
            if (isNumber)
                rules.layerOf.insert(folder, rank);
            // Permissions add up when a folder stands in several rows, while the rank inserted
            // above is the last row's.
            rules.alsoIncludes[folder] << backticked(cells[2]);
        }
    }
    if (rules.layerOf.isEmpty())
        rules.problems << QStringLiteral("no layer rows under \"## Layers\"");
    return rules;
}

bool LayerRules::allows(const QString& folder, const QString& target) const
{
    const QString to = folderOf(target);
    // A target in an unlisted folder, in the same folder or in a strictly lower layer passes.
    // Equal ranks do not: if store and backup are both 2, neither may include the other without an
    // entry in the third column.
    if (!layerOf.contains(to) || to == folder || layerOf.value(to) < layerOf.value(folder))
        return true;
    // The folder's own permissions come first, then those of the "any" row. An entry "app/" opens
    // the whole folder, while "backup/BackupConfiguration.h" opens that one header.
    for (const QString& key : {folder, QString()}) {
        for (const QString& allowed : alsoIncludes.value(key))
            if (allowed == target || allowed == to + QLatin1Char('/'))
                return true;
    }
    return false;
}

QStringList layerViolations(const QString& sourceRoot, const LayerRules& rules)
{
    // Angle-bracket includes do not match, so they are never checked.
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s+"([^"]+)\")"));
    const QDir root(sourceRoot);
    QStringList out;
    QStringList paths;
    QDirIterator it(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << root.relativeFilePath(it.next());
    // Directory iteration has no promised order; sorting keeps the report the same from run to
    // run.
    paths.sort();
    QStringList unlayered;
    for (const QString& path : paths) {
        const QString folder = path.contains(QLatin1Char('/')) ? folderOf(path) : QString();
        if (!rules.layerOf.contains(folder)) {
            // Only the first file of a folder without a layer is reported, and the includes of all
            // its files are skipped.
            if (!unlayered.contains(folder))
                out << QStringLiteral("%1: the folder \"%2\" has no layer").arg(path, folder);
            unlayered << folder;
            continue;
        }
        QFile file(root.filePath(path));
        if (!file.open(QIODevice::ReadOnly)) {
            out << path + QStringLiteral(": cannot be read");
            continue;
        }
        QTextStream in(&file);
        for (int number = 1; !in.atEnd(); ++number) {
            const QString line = in.readLine();
            const QRegularExpressionMatch m = include.match(line);
            if (!m.hasMatch())
                continue;
            const QString target = m.captured(1);
            if (!target.contains(QLatin1Char('/')) || !rules.layerOf.contains(folderOf(target)))
                continue;
            if (!rules.allows(folder, target))
                out << QStringLiteral("%1:%2: %3 -> %4: %5")
                           .arg(path)
                           .arg(number)
                           .arg(folder, folderOf(target), line.trimmed());
        }
    }
    return out;
}

} // namespace wisp::test
