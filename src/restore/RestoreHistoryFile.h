/*
 * Supplies the constants that turn the general HistoryFile template into the restore history: file
 * name, JSON layout, permission bits and messages. The alias adds no code, so a change of
 * behaviour belongs in the template.
 */
#pragma once

#include "restore/RestoreRecord.h"
#include "util/HistoryFile.h"

namespace wisp {

// "restore_history.json": restore records, newest first, compact; made
// holding "[]" when first read.
struct RestoreHistoryFormat {
    using Record = RestoreRecord;
    static constexpr const char* FileName = "restore_history.json";
    static constexpr QJsonDocument::JsonFormat Layout = QJsonDocument::Compact;
    static constexpr unsigned Mode = 0644;
    static constexpr const char* NotAList = "the file does not hold a JSON array";
    static constexpr bool CreateWhenMissing = true;
    static constexpr const char* CreateFailed = "Initialize restore history storage failed:";
};
using RestoreHistoryFile = HistoryFile<RestoreHistoryFormat>;

} // namespace wisp
