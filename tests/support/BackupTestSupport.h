#pragma once

#include "backup/BackupManager.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace wisp::test {

// What 7z sees in an archive.
struct ArchiveListing {
    bool ok = false;
    // Entry names as stored; folders end in "/". Sorted.
    QStringList entries;
    QString output;
};

// `7z l -slt` (the password is passed so 7z never asks for one).
ArchiveListing listWith7z(const QString& archive, const QString& password = QString());
// `7z t`: reads and checks every entry, decrypting with the password.
bool testWith7z(const QString& archive, const QString& password, QString* output = nullptr);

// Creates files (with a little content) and folders ("name/") under root.
void makeTree(const QString& root, const QStringList& relativePaths);

// A project record that is not in any store.
ProjectPtr makeProject(const QString& name, const QString& path,
                       const std::optional<BackupConfiguration>& stored = std::nullopt);

// performBackup and wait for its completion; none on time-out.
std::optional<bool> backUpAndWait(BackupManager& manager, const ProjectPtr& project,
                                  const std::optional<BackupConfiguration>& config = std::nullopt,
                                  const std::optional<QString>& description = std::nullopt, int timeoutMs = 60000);

// A configuration with every exclusion switch off and no custom patterns.
BackupConfiguration configurationWithoutExclusions();

} // namespace wisp::test
