#pragma once

#include "cloud/CloudSyncRecord.h"
#include "util/BackgroundFileWriter.h"

#include <QList>
#include <QString>

#include <optional>

namespace wisp {

// "sync_history.json": a JSON array of sync records, newest first, dates as
// ISO 8601 UTC text.
class SyncHistoryFile {
public:
    static QByteArray encode(const QList<CloudSyncRecord>& records);
    // Strict: one bad record fails the whole list.
    static std::optional<QList<CloudSyncRecord>> decode(const QByteArray& data, QString* error = nullptr);

    // Reads the file. A missing file is an empty list (true). A file that
    // cannot be read or decoded gives false, the reason in `error`, and is
    // renamed aside (never deleted) so the next save starts a fresh file.
    static bool load(const QString& path, QList<CloudSyncRecord>* records, QString* error = nullptr,
                     QString* movedTo = nullptr);
    // Writes the whole list atomically.
    static bool save(const QString& path, const QList<CloudSyncRecord>& records, QString* error = nullptr);
    // Hands the list to the background writer, which encodes and writes it,
    // and returns at once;
    // `failed` runs on the context's thread when the file could not be written.
    static void saveInBackground(const QString& path, const QList<CloudSyncRecord>& records, QObject* context,
                                 BackgroundFileWriter::FailureHandler failed);
};

} // namespace wisp
