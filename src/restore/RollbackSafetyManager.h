#pragma once

#include "restore/ProjectSnapshot.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace wisp {

// Outcome of the pre-restore check. Safe exactly when there are no issues.
struct SafetyCheckResult {
    bool isSafe = true;
    QStringList warnings;
    QStringList issues;
    QStringList recommendations;
};

struct BackupValidationResult {
    bool isValid = false;
    qint64 fileSize = 0;
    QStringList errors;
};

struct DiskSpaceCheck {
    bool ok = false;
    qint64 required = 0;
    qint64 available = 0;
};

// What the safety check asks of the system (tests replace them).
struct RollbackSafetyManagerDependencies {
    // Trial extraction of a whole archive; runs on the background worker.
    // Default: RestoreArchiveAccess::test.
    std::function<bool(const QString& archive, const std::optional<QString>& password)> testArchive;
    // Free bytes for the volume holding the path; none when it cannot be read.
    std::function<std::optional<qint64>(const QString& path)> availableSpace;
    // Whether the folder can be written to. Default: access(2).
    std::function<bool(const QString& path)> isWritable;
};

// Judges before a restore whether a snapshot can safely be restored into its
// project folder, and afterwards whether a folder holds restored content.
// Lives on the GUI thread; the trial extraction runs on the background worker.
class RollbackSafetyManager : public QObject {
    Q_OBJECT
public:
    using Dependencies = RollbackSafetyManagerDependencies;

    static RollbackSafetyManager& shared();

    explicit RollbackSafetyManager(Dependencies deps = {}, QObject* parent = nullptr);

    bool isChecking() const { return m_isChecking; }
    float checkProgress() const { return m_checkProgress; }
    QString currentCheck() const { return m_currentCheck; }

    // Archive, folder, unsaved changes and disk space; `done` runs on the GUI
    // thread once the check is over (and the published values are reset).
    void performSafetyCheck(const ProjectSnapshot& snapshot, const std::optional<QString>& password,
                            std::function<void(const SafetyCheckResult&)> done);

    void validateBackupFile(const QString& path, const std::optional<QString>& password,
                            std::function<void(const BackupValidationResult&)> done);
    void testZipFile(const QString& path, const std::optional<QString>& password, std::function<void(bool)> done);
    // ok, and the reason when not.
    std::pair<bool, std::optional<QString>> checkTargetFolder(const QString& path) const;
    // Project marker entries changed within the last five minutes.
    std::pair<bool, QStringList> checkUnsavedChanges(const QString& path) const;
    DiskSpaceCheck checkDiskSpace(const ProjectSnapshot& snapshot) const;
    static qint64 fileSize(const QString& path);

    // Whether the snapshot's project folder holds restored content.
    bool validateRestoration(const ProjectSnapshot& snapshot) const;
    // At least one entry, at any depth, that is not hidden and is not named
    // "__MACOSX" or ".DS_Store" (hidden folders are not entered). Safe on any
    // thread.
    static bool holdsRestoredContent(const QString& folder);

signals:
    void isCheckingChanged(bool checking);
    void checkProgressChanged(float progress);
    void currentCheckChanged(const QString& text);

private:
    void setStep(float progress, const QString& text);
    void setIsChecking(bool value);

    Dependencies m_deps;
    bool m_isChecking = false;
    float m_checkProgress = 0.0f;
    QString m_currentCheck;
};

} // namespace wisp
