#pragma once

#include "backup/BackupRecord.h"
#include "util/BackgroundFileWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace wisp {

// The backup history file "backup_history.json": a JSON array of records,
// newest first. Written atomically and owner-only (records carry archive
// passwords inside their configurations).
class BackupHistoryFile {
public:
    static constexpr const char* FileName = "backup_history.json";

    explicit BackupHistoryFile(QString path) : m_path(std::move(path)) {}
    QString path() const { return m_path; }

    struct LoadResult {
        // No file: nothing to load, nothing wrong.
        bool fileExisted = false;
        // The file was read whole.
        bool ok = false;
        QList<BackupRecord> records;
        // Why the file could not be read.
        QString error;
        // Where the unreadable file was moved; empty when the move failed.
        QString movedAsideTo;
    };

    // Reads the file. One bad record (or a bad configuration inside one)
    // makes the whole file unreadable; such a file is moved aside, never
    // deleted.
    LoadResult load() const;
    bool save(const QList<BackupRecord>& records, QString* error = nullptr) const;
    // Hands the list to the background writer, which encodes and writes it,
    // and returns at once;
    // `failed` runs on the context's thread when the file could not be written.
    void saveInBackground(const QList<BackupRecord>& records, QObject* context,
                          BackgroundFileWriter::FailureHandler failed) const;

    static QByteArray encode(const QList<BackupRecord>& records);
    static std::optional<QList<BackupRecord>> decode(const QByteArray& data, QString* error = nullptr);

private:
    QString m_path;
};

} // namespace wisp
