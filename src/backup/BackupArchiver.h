#pragma once

#include "backup/BackupConfiguration.h"

#include <QString>

#include <functional>

namespace wisp {

// Writes one project archive straight from the project folder; runs on the
// background worker.
//
// Layout: when the pattern rules match nothing anywhere in the tree, every
// item is archived under the folder's own name ("MyApp/src/main.c");
// otherwise the entries are relative to the folder ("src/main.c") and the
// name rules leave items out at depths one and two (not inside a top-level
// link to a folder, which counts as one item). No copy of the project is made
// anywhere.
class BackupArchiver {
public:
    struct Options {
        int compressionLevel = 6;
        QString password; // empty: no encryption
        bool aes = true;
    };
    // Level from the compression setting; the password only when it is to
    // be used; AES whenever the method is aes256.
    static Options options(const BackupConfiguration& config);

    struct Result {
        bool ok = false;
        // Entries relative to the project folder (something matched a pattern).
        bool relativeLayout = false;
    };

    // progress(entry, total) after every item, on the calling thread.
    using Progress = std::function<void(quint64 entry, quint64 total)>;
    // Told the layout once it is known, before anything of the archive is
    // written (so before it can be renamed into place).
    using BeforeWriting = std::function<void(bool relativeLayout)>;

    static Result write(const QString& sourcePath, const QString& archivePath, const BackupConfiguration& config,
                        const Progress& progress = {}, const BeforeWriting& beforeWriting = {});
};

} // namespace wisp
