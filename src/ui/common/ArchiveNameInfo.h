#pragma once

#include <QString>

#include <optional>

namespace wisp {

// What an archive's file name tells a list row: the name itself, and the
// project version and backup description written into it (ArchiveNaming).
struct ArchiveNameInfo {
    QString fileName;                   // last path component ("" for an empty path)
    std::optional<QString> version;     // "1.2" of "Demo v1.2_2024-05-01_0930.zip"
    std::optional<QString> description; // "fix_login" of "A_2024-05-01_0930_fix_login.zip"

    static ArchiveNameInfo fromPath(const QString& archivePath);
};

} // namespace wisp
