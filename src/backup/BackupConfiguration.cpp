/*
 * Converts a project's backup settings to and from JSON and gives the display and zip forms of
 * single settings. Strict reading and salvage run the same readKeys() pass with different
 * JsonKeyReader modes: one gives a whole configuration or none, the other keeps what it can. The
 * free functions at the end tie this to the bytes stored on a project. toJson() and readKeys()
 * must name the same keys with the same types, or saved settings no longer read back.
 */
#include "backup/BackupConfiguration.h"

#include "util/JsonKeyReader.h"
#include "util/RawValues.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace wisp {

namespace {

QString keyName(quint16 code)
{
    // The key code is the index, so the position of each name matters: code 0 gives "A", code 36
    // "Return", code 53 "Escape". The null at 10 marks a code without a name, which comes out as
    // "Key10".
    static const char* const names[54] = {
        "A", "S", "D", "F", "H", "G", "Z", "X", "C", "V", nullptr, "B", "Q", "W", "E", "R", "Y", "T",
        "1", "2", "3", "4", "6", "5", "=", "9", "7", "-", "8", "0", "]", "O", "U", "[", "I", "P", "Return",
        "L", "J", "'", "K", ";", "\\", ",", "/", "N", "M", ".", "Tab", "Space", "`", "Delete", "Enter", "Escape",
    };
    // The range check comes first, so a code of 54 or more never indexes the table.
    if (code < 54 && names[code])
        return QString::fromLatin1(names[code]);
    return QStringLiteral("Key") + QString::number(code);
}

} // namespace

// These strings are the stored form: changing one makes strict reading refuse the configurations
// already saved with it.
QString rawValue(CompressionLevel level)
{
    switch (level) {
    case CompressionLevel::fastest:
        return QStringLiteral("fastest");
    case CompressionLevel::best:
        return QStringLiteral("best");
    case CompressionLevel::normal:
        break;
    }
    // normal leaves the switch and returns here, so even a value outside the enumeration gets a
    // string that reads back.
    return QStringLiteral("normal");
}

QString rawValue(EncryptionMethod method)
{
    return method == EncryptionMethod::zipCrypto ? QStringLiteral("zipCrypto") : QStringLiteral("aes256");
}

std::optional<CompressionLevel> compressionLevelFromRawValue(const QString& raw)
{
    // Only levels in the list can be found, so one missing from allCompressionLevels() would be
    // written but not read back.
    return fromRawValue(raw, allCompressionLevels());
}

std::optional<EncryptionMethod> encryptionMethodFromRawValue(const QString& raw)
{
    return fromRawValue(raw, allEncryptionMethods());
}

QList<CompressionLevel> allCompressionLevels()
{
    return {CompressionLevel::fastest, CompressionLevel::normal, CompressionLevel::best};
}

QList<EncryptionMethod> allEncryptionMethods() { return {EncryptionMethod::zipCrypto, EncryptionMethod::aes256}; }

int zipCompressionLevel(CompressionLevel level)
{
    switch (level) {
    case CompressionLevel::fastest:
        return 0;
    case CompressionLevel::best:
        return 9;
    case CompressionLevel::normal:
        break;
    }
    return 6;
}

QJsonObject BackupConfiguration::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("namingPattern"), namingPattern);
    o.insert(QStringLiteral("defaultDescription"), defaultDescription);
    o.insert(QStringLiteral("alwaysAskForDescription"), alwaysAskForDescription);
    o.insert(QStringLiteral("destinationPath"), destinationPath);
    o.insert(QStringLiteral("compressionLevel"), rawValue(compressionLevel));
    o.insert(QStringLiteral("usePassword"), usePassword);
    o.insert(QStringLiteral("password"), password);
    o.insert(QStringLiteral("encryptionMethod"), rawValue(encryptionMethod));
    // No schedule means no key at all, which readKeys() accepts as none.
    if (scheduleConfig)
        o.insert(QStringLiteral("scheduleConfig"), scheduleConfig->toJson());
    o.insert(QStringLiteral("excludeDSStore"), excludeDSStore);
    o.insert(QStringLiteral("excludeMACOSX"), excludeMACOSX);
    o.insert(QStringLiteral("excludeGit"), excludeGit);
    o.insert(QStringLiteral("excludeNodeModules"), excludeNodeModules);
    o.insert(QStringLiteral("excludeVSCode"), excludeVSCode);
    o.insert(QStringLiteral("excludeIdea"), excludeIdea);
    o.insert(QStringLiteral("excludeLogs"), excludeLogs);
    o.insert(QStringLiteral("excludeTmpFiles"), excludeTmpFiles);
    o.insert(QStringLiteral("includeHiddenFiles"), includeHiddenFiles);
    o.insert(QStringLiteral("customExclusions"), QJsonArray::fromStringList(customExclusions));
    o.insert(QStringLiteral("preservePathStructure"), preservePathStructure);
    o.insert(QStringLiteral("createTimestampedFolders"), createTimestampedFolders);
    o.insert(QStringLiteral("maxBackupSize"), maxBackupSize);
    o.insert(QStringLiteral("excludeEmptyDirectories"), excludeEmptyDirectories);
    o.insert(QStringLiteral("hotKeyEnabled"), hotKeyEnabled);
    // JSON numbers above 2^63 - 1 are written as doubles by Qt; every real
    // Carbon mask fits in 32 bits.
    if (hotKeyModifiers <= quint64(std::numeric_limits<qint64>::max()))
        o.insert(QStringLiteral("hotKeyModifiers"), qint64(hotKeyModifiers));
    else
        o.insert(QStringLiteral("hotKeyModifiers"), double(hotKeyModifiers));
    o.insert(QStringLiteral("hotKeyKeyCode"), qint64(hotKeyKeyCode));
    return o;
}

QByteArray BackupConfiguration::toJsonData() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

namespace {

// Reads every key into `c`, in the stored order.
void readKeys(JsonKeyReader& r, BackupConfiguration& c)
{
    // The order of these calls is the order in which bad keys are reported. Each call gets a field
    // that already holds its initial value, which is what a key that does not read leaves behind
    // in salvage.
    r.readString("namingPattern", c.namingPattern);
    r.readString("defaultDescription", c.defaultDescription);
    r.readBool("alwaysAskForDescription", c.alwaysAskForDescription);
    r.readString("destinationPath", c.destinationPath);
    r.readEnum("compressionLevel", c.compressionLevel, &compressionLevelFromRawValue, "a known compression level");
    r.readBool("usePassword", c.usePassword);
    r.readString("password", c.password);
    r.readEnum("encryptionMethod", c.encryptionMethod, &encryptionMethodFromRawValue, "a known encryption method");
    // A schedule that is present but is not an object, or does not decode, fails its key, so a
    // broken schedule is not taken for having none.
    if (auto schedule = r.optionalValue("scheduleConfig")) {
        QString scheduleError;
        auto decoded = schedule->isObject() ? ScheduleConfiguration::fromJson(schedule->toObject(), &scheduleError)
                                            : std::nullopt;
        if (decoded)
            c.scheduleConfig = decoded;
        else
            r.fail("scheduleConfig", "a readable schedule");
    }
    r.readBool("excludeDSStore", c.excludeDSStore);
    r.readBool("excludeMACOSX", c.excludeMACOSX);
    r.readBool("excludeGit", c.excludeGit);
    r.readBool("excludeNodeModules", c.excludeNodeModules);
    r.readBool("excludeVSCode", c.excludeVSCode);
    r.readBool("excludeIdea", c.excludeIdea);
    r.readBool("excludeLogs", c.excludeLogs);
    r.readBool("excludeTmpFiles", c.excludeTmpFiles);
    r.readBool("includeHiddenFiles", c.includeHiddenFiles);
    r.readStringList("customExclusions", c.customExclusions);
    r.readBool("preservePathStructure", c.preservePathStructure);
    r.readBool("createTimestampedFolders", c.createTimestampedFolders);
    r.readInt64("maxBackupSize", c.maxBackupSize, "an integer in range");
    r.readBool("excludeEmptyDirectories", c.excludeEmptyDirectories);
    r.readBool("hotKeyEnabled", c.hotKeyEnabled);
    // The upper bound is 2^64 - 1, so the cast cannot overflow. The bounds are long double because
    // a plain double would round that number up to 2^64.
    if (auto n = r.wholeNumber("hotKeyModifiers", 0.0L, 18446744073709551615.0L))
        c.hotKeyModifiers = static_cast<quint64>(*n);
    // A key code has 16 bits: without the bound, 65536 would be cast to 0, which is the A key.
    if (auto n = r.wholeNumber("hotKeyKeyCode", 0.0L, 65535.0L))
        c.hotKeyKeyCode = static_cast<quint16>(*n);
}

} // namespace

std::optional<BackupConfiguration> BackupConfiguration::fromJson(const QJsonObject& object, QString* error)
{
    BackupConfiguration c;
    JsonKeyReader r(object, JsonKeyReader::Mode::Strict);
    readKeys(r, c);
    return r.result(std::move(c), error);
}

BackupConfiguration BackupConfiguration::salvage(const QByteArray& data, QStringList* unreadableKeys)
{
    BackupConfiguration c;
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    // Text that is not a JSON object makes doc.object() empty, so no key is found and the
    // configuration comes out with its initial values.
    JsonKeyReader r(doc.object(), JsonKeyReader::Mode::Salvage);
    readKeys(r, c);
    if (unreadableKeys)
        *unreadableKeys = r.failedKeys();
    return c;
}


std::optional<BackupConfiguration> BackupConfiguration::fromJsonData(const QByteArray& data, QString* error)
{
    const auto object =
        parseJsonObject(data, error, QStringLiteral("The backup configuration is not a JSON object."));
    if (!object)
        return std::nullopt;
    return fromJson(*object, error);
}

std::optional<QString> BackupConfiguration::hotKeyDisplayString() const
{
    // Key code 0 is the A key: what tells a hot key from none is a modifier.
    if (!hotKeyEnabled || (hotKeyModifiers & kHotKeyModifierBits) == 0)
        return std::nullopt;
    return hotKeyGlyphs(hotKeyKeyCode, hotKeyModifiers);
}

QString BackupConfiguration::hotKeyGlyphs(quint16 keyCode, quint64 modifiers)
{
    // Each bit is tested by itself and other bits are ignored: modifiers 0x300 (0x100 and 0x200)
    // with key code 11 give "⌘⇧B".
    QString text;
    if (modifiers & kHotKeyCommand)
        text += QStringLiteral("⌘");
    if (modifiers & kHotKeyOption)
        text += QStringLiteral("⌥");
    if (modifiers & kHotKeyControl)
        text += QStringLiteral("⌃");
    if (modifiers & kHotKeyShift)
        text += QStringLiteral("⇧");
    return text + keyCodeToString(keyCode);
}

QString BackupConfiguration::keyCodeToString(quint16 keyCode) { return keyName(keyCode); }

StoredBackupConfiguration storedBackupConfiguration(const Project& project)
{
    StoredBackupConfiguration out;
    // The state is still Absent here. performBackup() goes on with the initial values in that case
    // but refuses an Unreadable configuration, so the two must not be merged.
    if (!project.backupConfigData)
        return out;
    out.configuration = BackupConfiguration::fromJsonData(*project.backupConfigData, &out.error);
    out.state = out.configuration ? StoredConfigState::Readable : StoredConfigState::Unreadable;
    // Keeps the error text tied to the Unreadable state, even if something was written to it on
    // the way to a successful read.
    if (out.configuration)
        out.error.clear();
    return out;
}

std::optional<BackupConfiguration> backupConfiguration(const Project& project)
{
    // Absent and unreadable both come out as none here; a caller that has to tell them apart needs
    // storedBackupConfiguration().
    return storedBackupConfiguration(project).configuration;
}

void setBackupConfiguration(Project& project, const std::optional<BackupConfiguration>& configuration)
{
    if (!configuration) {
        // Resetting makes the next read report Absent. Empty bytes would be data that is not a
        // JSON object, and so Unreadable.
        project.backupConfigData.reset();
        return;
    }
    project.backupConfigData = configuration->toJsonData();
}

} // namespace wisp
