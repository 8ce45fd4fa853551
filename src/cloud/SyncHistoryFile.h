#pragma once

#include "cloud/CloudSyncRecord.h"
#include "util/HistoryFile.h"

namespace wisp {

// "sync_history.json": sync records, newest first, indented, dates as ISO
// 8601 UTC text.
struct SyncHistoryFormat {
    using Record = CloudSyncRecord;
    static constexpr const char* FileName = "sync_history.json";
    static constexpr QJsonDocument::JsonFormat Layout = QJsonDocument::Indented;
    static constexpr unsigned Mode = 0644;
    static constexpr const char* NotAList = "the sync history is not a JSON array";
    static constexpr bool CreateWhenMissing = false;
};
using SyncHistoryFile = HistoryFile<SyncHistoryFormat>;

} // namespace wisp
