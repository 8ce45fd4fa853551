#pragma once

#include "cloud/CloudSyncRecord.h"
#include "ui/common/Tints.h"

#include <QDateTime>
#include <QString>

namespace wisp {

// What the rows of the Cloud Sync tab and of the history window say about one
// upload: the archive's file name, "project • drive • size", the outcome word
// with its symbol and colour, and the upload's age.
class SyncRecordTexts {
public:
    // The last component of the local path, read as a file path: a trailing
    // separator is ignored ("/b/a.zip/" is "a.zip"), no folder gives the path
    // itself, an empty path an empty name.
    static QString fileName(const QString& localPath);
    static QString sizeText(qint64 bytes); // kilobytes to gigabytes, decimal
    static QString summaryLine(const CloudSyncRecord& record);

    static QString outcomeWord(bool success);
    static QString outcomeSymbol(bool success);
    static Tint outcomeTint(bool success);

    // The time since the upload ("5 minutes ago"), counted to `now`.
    static QString age(const CloudSyncRecord& record, const QDateTime& now);
};

} // namespace wisp
