#pragma once

#include <QByteArray>
#include <QString>

namespace wisp {

// Writes whole files so that a reader sees either the old contents or the new
// ones, never a mix: the data goes to a temporary file beside the target
// (created with the final mode), is flushed to disk, and is renamed over the
// target.
class AtomicFileWriter {
public:
    // mode: the permission bits the file is created with (0600 for files that
    // hold passwords or tokens). Creates the parent folder when missing.
    static bool write(const QString& path, const QByteArray& data, unsigned mode = 0644,
                      QString* error = nullptr);

    // A file that cannot be read or parsed is moved aside to
    // "<name>.unreadable-<yyyyMMdd-HHmmss>" (never deleted) so a fresh file can
    // start. Returns the new path, or an empty string when the move failed.
    static QString moveAside(const QString& path);

    // Removes the temporary files (".<name>.tmp-XXXXXX" beside `path`) that
    // a write cut short by a crash left; those this process is writing stay.
    // Returns how many went.
    static int removeStaleTemporaryFiles(const QString& path);
};

} // namespace wisp
