#include "backup/BackupArchiver.h"

#include "backup/ExclusionRules.h"
#include "zip/ZipTool.h"

namespace wisp {

BackupArchiver::Options BackupArchiver::options(const BackupConfiguration& config)
{
    Options options;
    options.compressionLevel = zipCompressionLevel(config.compressionLevel);
    options.password = config.usePassword ? config.password : QString();
    options.aes = config.encryptionMethod == EncryptionMethod::aes256;
    return options;
}

BackupArchiver::Result BackupArchiver::write(const QString& sourcePath, const QString& archivePath,
                                             const BackupConfiguration& config, const Progress& progress)
{
    const Options opts = options(config);
    const ExclusionRules rules(config);
    Result result;
    result.relativeLayout = rules.treeHasPatternMatch(sourcePath);

    ZipEntryFilter filter;
    if (result.relativeLayout) {
        filter = [rules](const QString& relativePath, bool) { return rules.keepsInFilteredLayout(relativePath); };
    }
    result.ok = ZipTool::createZipFileAtPath(archivePath, sourcePath, /*keepParentDirectory=*/!result.relativeLayout,
                                             opts.compressionLevel, opts.password, opts.aes, progress,
                                             /*keepSymlinks=*/false, filter);
    return result;
}

} // namespace wisp
