/*
 * Works out how to show a path, then does it. make() expands the home folder and asks the probe
 * about the target first and its parent second, so the decision can be tried without a disk;
 * revealInFileManager() makes the plan and passes its path to the matching call of the revealer.
 */
#include "ui/common/RevealPlan.h"

#include "platform/FileReveal.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace wisp {

namespace {

QString expandTilde(const QString& path)
{
    // Only "~" itself and "~/..." are expanded; "~name/x" comes back unchanged.
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString parentOf(const QString& path)
{
    // Cleaning drops a trailing slash, so "/a/b/" gives "/a" and not "/a/b"; "/a" gives "/", and a
    // bare name gives an empty string.
    QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}

} // namespace

RevealPlan::Probe RevealPlan::Probe::fileSystem()
{
    return {[](const QString& p) { return QFileInfo::exists(p); }, [](const QString& p) { return QFileInfo(p).isDir(); }};
}

RevealPlan RevealPlan::make(const QString& path, bool isFile, const Probe& probe)
{
    const QString target = expandTilde(path);
    if (target.isEmpty())
        return {};
    if (probe.exists(target)) {
        // Asked before isFile, so an existing folder is opened even when the caller said file.
        if (probe.isFolder(target))
            return {Step::OpenFolder, target};
        if (isFile)
            return {Step::SelectFile, target};
        return {Step::OpenFolder, parentOf(target)};
    }
    const QString parent = parentOf(target);
    if (!parent.isEmpty() && probe.exists(parent) && probe.isFolder(parent))
        return {Step::OpenFolder, parent};
    return {Step::OpenPath, target};
}

void revealInFileManager(FileRevealer& revealer, const QString& path, bool isFile)
{
    // The path is copied but the revealer is held by reference, so it must outlive this turn.
    QTimer::singleShot(0, [&revealer, path, isFile] {
        const RevealPlan plan = RevealPlan::make(path, isFile);
        switch (plan.step) {
        case RevealPlan::Step::Nothing: break;
        case RevealPlan::Step::SelectFile: revealer.reveal(plan.path); break;
        case RevealPlan::Step::OpenFolder: revealer.openFolder(plan.path); break;
        case RevealPlan::Step::OpenPath: revealer.openPath(plan.path); break;
        }
    });
}

} // namespace wisp
