/*
 * Turns a project folder and its backup settings into one zip file. write() first looks through
 * the tree for pattern matches, as that answer decides the layout, tells the caller, and only then
 * starts the zip writer with a filter to suit.
 */
#include "backup/BackupArchiver.h"

#include "backup/ExclusionRules.h"
#include "util/FileNameBytes.h"
#include "zip/ZipTool.h"

#include <sys/stat.h>

namespace wisp {

namespace {

bool isSymbolicLink(const QString& path)
{
    // lstat looks at the link itself; stat would follow it and never report one.
    struct stat st;
    return ::lstat(fileNameBytes(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

BackupArchiver::Options BackupArchiver::options(const BackupConfiguration& config)
{
    Options options;
    options.compressionLevel = zipCompressionLevel(config.compressionLevel);
    options.password = config.usePassword ? config.password : QString();
    options.aes = config.encryptionMethod == EncryptionMethod::aes256;
    return options;
}

BackupArchiver::Result BackupArchiver::write(const QString& sourcePath, const QString& archivePath,
                                             const BackupConfiguration& config, const Progress& progress,
                                             const BeforeWriting& beforeWriting)
{
    const Options opts = options(config);
    const ExclusionRules rules(config);
    Result result;
    result.relativeLayout = rules.treeHasPatternMatch(sourcePath);
    if (beforeWriting)
        beforeWriting(result.relativeLayout);

    ZipEntryFilter filter;
    // In the other layout the filter stays empty: nothing matched, so there is nothing to leave
    // out.
    if (result.relativeLayout) {
        filter = [rules, sourcePath](const QString& relativePath, bool) {
            if (rules.keepsInFilteredLayout(relativePath))
                return true;
            // A top-level link to a folder is one item of the project, taken
            // whole like a file: the name rules do not reach inside it.
            const qsizetype slash = relativePath.indexOf(QLatin1Char('/'));
            // Holds only for paths with exactly one slash: for "link/a.log" it tests "link".
            // "a.log" has no slash and "link/sub/a.log" has two, so a refusal by the rules stands
            // for both.
            return slash > 0 && relativePath.indexOf(QLatin1Char('/'), slash + 1) < 0 &&
                   isSymbolicLink(sourcePath + QLatin1Char('/') + relativePath.left(slash));
        };
    }
    result.ok = ZipTool::createZipFileAtPath(archivePath, sourcePath, /*keepParentDirectory=*/!result.relativeLayout,
                                             opts.compressionLevel, opts.password, opts.aes, progress,
                                             /*keepSymlinks=*/false, filter);
    return result;
}

} // namespace wisp
