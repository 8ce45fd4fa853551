#pragma once

#include "store/Entities.h"
#include "triggers/ScheduleConfiguration.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace wisp {

enum class CompressionLevel { fastest, normal, best };
enum class EncryptionMethod { zipCrypto, aes256 };

QString rawValue(CompressionLevel level);   // "fastest", "normal", "best"
QString rawValue(EncryptionMethod method);  // "zipCrypto", "aes256"
// Exact raw values only; anything else gives no value.
std::optional<CompressionLevel> compressionLevelFromRawValue(const QString& raw);
std::optional<EncryptionMethod> encryptionMethodFromRawValue(const QString& raw);
QList<CompressionLevel> allCompressionLevels();
QList<EncryptionMethod> allEncryptionMethods();
// The zip compression level: fastest 0, normal 6, best 9.
int zipCompressionLevel(CompressionLevel level);

// Carbon modifier bits of a stored hot key.
inline constexpr quint64 kHotKeyCommand = 0x100;
inline constexpr quint64 kHotKeyShift = 0x200;
inline constexpr quint64 kHotKeyOption = 0x800;
inline constexpr quint64 kHotKeyControl = 0x1000;
inline constexpr quint64 kHotKeyModifierBits = kHotKeyCommand | kHotKeyShift | kHotKeyOption | kHotKeyControl;

// A project's backup settings, stored as JSON in Project::backupConfigData and
// copied into every backup history record.
struct BackupConfiguration {
    QString namingPattern = QStringLiteral("{ProjectName}_{Date}_{Time}_{Description}");
    QString defaultDescription;
    bool alwaysAskForDescription = true;
    QString destinationPath;                    // empty: the default backup folder
    CompressionLevel compressionLevel = CompressionLevel::normal;
    bool usePassword = false;
    QString password;
    EncryptionMethod encryptionMethod = EncryptionMethod::aes256;
    std::optional<ScheduleConfiguration> scheduleConfig;
    bool excludeDSStore = true;
    bool excludeMACOSX = true;
    bool excludeGit = true;
    bool excludeNodeModules = true;
    bool excludeVSCode = true;
    bool excludeIdea = true;
    bool excludeLogs = true;
    bool excludeTmpFiles = true;
    bool includeHiddenFiles = false;
    QStringList customExclusions;
    bool preservePathStructure = true;
    bool createTimestampedFolders = true;
    qint64 maxBackupSize = 0;
    bool excludeEmptyDirectories = false;
    bool hotKeyEnabled = false;
    quint64 hotKeyModifiers = 0;                // Carbon mask, kHotKey* bits
    quint16 hotKeyKeyCode = 0;                  // macOS virtual key code (0 is the A key)

    // The 25 required keys always, "scheduleConfig" only when there is one.
    QJsonObject toJson() const;
    QByteArray toJsonData() const;

    // Strict reading: every key but "scheduleConfig" must be present with a
    // value of its type (and in range); otherwise no configuration, with
    // `error` naming the first bad key. Unknown keys are ignored.
    static std::optional<BackupConfiguration> fromJson(const QJsonObject& object, QString* error = nullptr);
    // As fromJson, for JSON text; text that is not a JSON object fails.
    static std::optional<BackupConfiguration> fromJsonData(const QByteArray& data, QString* error = nullptr);
    // For stored data that does not read strictly: every key that still holds
    // a value of its type keeps it, every other key takes its initial value.
    // `unreadableKeys` gets the keys that did not read, in the stored order
    // (all of them for data that is not a JSON object).
    static BackupConfiguration salvage(const QByteArray& data, QStringList* unreadableKeys = nullptr);

    bool operator==(const BackupConfiguration& other) const = default;

    // The hot key as shown ("⌘⇧B", "⌘⌥A"); none unless enabled with at least
    // one of the four modifier bits (a mask without one stores no hot key).
    std::optional<QString> hotKeyDisplayString() const;
    // A combination as glyphs, ⌘ ⌥ ⌃ ⇧ in that order, then the key's name.
    static QString hotKeyGlyphs(quint16 keyCode, quint64 modifiers);
    // The name of a key code ("A", "Return", "Space"; "Key96" for codes without a name).
    static QString keyCodeToString(quint16 keyCode);
};

// A project's stored configuration, told apart in three states so an
// unreadable configuration is never taken for the defaults.
enum class StoredConfigState { Absent, Readable, Unreadable };

struct StoredBackupConfiguration {
    StoredConfigState state = StoredConfigState::Absent;
    std::optional<BackupConfiguration> configuration; // set only when Readable
    QString error;                                    // why, when Unreadable
};

// Reads Project::backupConfigData without changing it.
StoredBackupConfiguration storedBackupConfiguration(const Project& project);
// The configuration when the stored data reads; none when absent or unreadable.
std::optional<BackupConfiguration> backupConfiguration(const Project& project);
// Stores the configuration as JSON (none clears the data). The store is not saved.
void setBackupConfiguration(Project& project, const std::optional<BackupConfiguration>& configuration);

} // namespace wisp
