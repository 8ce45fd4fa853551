#pragma once

#include "restore/RestoreRecord.h"
#include "util/BackgroundFileWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace wisp {

// "restore_history.json": a JSON array of restore records, newest first, at
// most 100. Written atomically; a file that cannot be read is moved aside
// (never overwritten) so the next save starts a fresh one.
class RestoreHistoryFile {
public:
    static constexpr const char* FileName = "restore_history.json";
    static constexpr int MaxRecords = 100;

    // `folder`: the folder that holds the file (Documents/WispBackup).
    explicit RestoreHistoryFile(QString folder);

    QString path() const;

    struct LoadResult {
        bool ok = false;
        QList<RestoreRecord> records; // in stored order, neither sorted nor cut
        QString error;
        // Where an unreadable file went; empty when it could not be moved
        // (then it must not be overwritten).
        QString movedAsideTo;
    };
    // Creates the folder; a missing file is created holding "[]".
    LoadResult load() const;
    bool save(const QList<RestoreRecord>& records, QString* error = nullptr) const;
    // Hands the list to the background writer, which encodes and writes it,
    // and returns at once;
    // `failed` runs on the context's thread when the file could not be written.
    void saveInBackground(const QList<RestoreRecord>& records, QObject* context,
                          BackgroundFileWriter::FailureHandler failed) const;

    // Compact JSON array.
    static QByteArray encode(const QList<RestoreRecord>& records);
    // Strict: one bad object fails the whole.
    static std::optional<QList<RestoreRecord>> decode(const QByteArray& data, QString* error = nullptr);

private:
    QString m_folder;
};

} // namespace wisp
