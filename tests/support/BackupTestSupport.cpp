/*
 * Lets backup tests lay out small file trees, run a backup to its end and look into the archive
 * with the 7z program. Both archive checks go through one process runner, which hands back the
 * text and a verdict, and both pass a password argument so that no prompt can stall a test. The 7z
 * program must be found on the PATH.
 */
#include "support/BackupTestSupport.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace wisp::test {

namespace {

// Needs a valid ok pointer, which is written on every path. If 7z cannot start or runs out of
// time, ok is false and the text is whatever had come by then.
QString run7z(const QStringList& arguments, bool* ok)
{
    QProcess process;
    // Error messages land in the same text as the normal output, so a failed test can show them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("7z"), arguments);
    // With its input closed, a 7z that asks something reads end of file and does not wait for an
    // answer.
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(budgetMs(120000));
    *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAll());
}

QString passwordArgument(const QString& password)
{
    // 7z asks on the terminal when an encrypted archive gets no -p.
    return QStringLiteral("-p") + (password.isEmpty() ? QStringLiteral("no-password-given") : password);
}

} // namespace

ArchiveListing listWith7z(const QString& archive, const QString& password)
{
    ArchiveListing listing;
    // -slt prints one "Key = value" line per property, which the loop below relies on. "--" ends
    // the switches, so an archive name that starts with a dash stays a name.
    listing.output = run7z({QStringLiteral("l"), QStringLiteral("-slt"), passwordArgument(password),
                            QStringLiteral("--"), archive},
                           &listing.ok);
    const QStringList lines = listing.output.split(QLatin1Char('\n'));
    // The archive's own properties come first and have a "Path = " line too; they are skipped up
    // to the dashes.
    bool inEntries = false;
    QString current;
    // An entry is held back until its kind is known: "Path = src" followed by "Folder = +" gives
    // "src/". A null current means that nothing is held, so a second flush adds nothing.
    auto flush = [&](bool folder) {
        if (!current.isNull())
            listing.entries.append(folder && !current.endsWith(QLatin1Char('/')) ? current + QLatin1Char('/') : current);
        current = QString();
    };
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line == QLatin1String("----------")) {
            inEntries = true;
            continue;
        }
        if (!inEntries)
            continue;
        if (line.startsWith(QLatin1String("Path = "))) {
            // Files an entry that had no Folder line before the next one takes its place.
            flush(false);
            current = line.mid(7);
        } else if (line.startsWith(QLatin1String("Folder = "))) {
            flush(line.endsWith(QLatin1Char('+')));
        }
    }
    // The last entry has no following Path line to push it out.
    flush(false);
    listing.entries.sort();
    return listing;
}

bool testWith7z(const QString& archive, const QString& password, QString* output)
{
    bool ok = false;
    const QString text = run7z({QStringLiteral("t"), passwordArgument(password), QStringLiteral("--"), archive}, &ok);
    if (output)
        *output = text;
    return ok;
}

void makeTree(const QString& root, const QStringList& relativePaths)
{
    for (const QString& relative : relativePaths) {
        const QString path = root + QLatin1Char('/') + relative;
        if (relative.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
            continue;
        }
        // Parents are made on the way, so "a/b.txt" needs no "a/" before it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, "contents of " + relative.toUtf8() + "\n");
    }
}

ProjectPtr makeProject(const QString& name, const QString& path, const std::optional<BackupConfiguration>& stored)
{
    auto project = std::make_shared<Project>();
    project->id = QUuid::createUuid();
    project->name = name;
    project->path = path;
    project->isActive = true;
    if (stored)
        setBackupConfiguration(*project, stored);
    return project;
}

std::optional<bool> backUpAndWait(BackupManager& manager, const ProjectPtr& project,
                                  const std::optional<BackupConfiguration>& config,
                                  const std::optional<QString>& description, int timeoutMs)
{
    // Shared with the callback: a completion that comes after the time-out still writes to live
    // memory. The optional inside stays empty until then, which sets "not finished" apart from
    // "failed".
    auto result = std::make_shared<std::optional<bool>>();
    manager.performBackup(project, config, description, [result](bool ok) { *result = ok; });
    waitUntil([&] { return result->has_value(); }, timeoutMs);
    return *result;
}

BackupConfiguration configurationWithoutExclusions()
{
    // Only these eight switches are changed; everything else keeps the defaults of
    // BackupConfiguration.
    BackupConfiguration c;
    c.excludeDSStore = c.excludeMACOSX = c.excludeGit = c.excludeNodeModules = false;
    c.excludeVSCode = c.excludeIdea = c.excludeLogs = c.excludeTmpFiles = false;
    return c;
}

} // namespace wisp::test
