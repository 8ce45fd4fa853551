#pragma once

#include "backup/BackupRecord.h"
#include "util/HistoryFile.h"

namespace wisp {

// "backup_history.json": backup records, newest first, compact. Owner-only:
// records carry archive passwords inside their configurations.
struct BackupHistoryFormat {
    using Record = BackupRecord;
    static constexpr const char* FileName = "backup_history.json";
    static constexpr QJsonDocument::JsonFormat Layout = QJsonDocument::Compact;
    static constexpr unsigned Mode = 0600;
    static constexpr const char* NotAList = "the file does not hold a list of records";
    static constexpr bool CreateWhenMissing = false;
};
using BackupHistoryFile = HistoryFile<BackupHistoryFormat>;

} // namespace wisp
