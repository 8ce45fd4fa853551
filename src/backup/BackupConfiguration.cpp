#include "backup/BackupConfiguration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <cmath>
#include <limits>

namespace wisp {

namespace {

// Reads the configuration's keys. Strict: the first missing or bad key stops
// the read. Salvage: every key is tried, and the ones that do not read keep
// the value they had (listed in failedKeys()).
class KeyReader {
public:
    enum class Mode { Strict, Salvage };
    KeyReader(const QJsonObject& o, Mode mode) : m_object(o), m_mode(mode) {}

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    QStringList failedKeys() const { return m_failedKeys; }
    // Whether the next key is still worth reading.
    bool reading() const { return m_mode == Mode::Salvage || !failed(); }

    std::optional<QJsonValue> required(const char* key)
    {
        if (!reading())
            return std::nullopt;
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            record(key, QStringLiteral("The key \"%1\" is missing.").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return v;
    }
    void fail(const char* key, const char* expected)
    {
        record(key, QStringLiteral("The value of \"%1\" is not %2.").arg(QLatin1String(key), QLatin1String(expected)));
    }

    void readString(const char* key, QString& field)
    {
        if (auto v = required(key)) {
            if (v->isString())
                field = v->toString();
            else
                fail(key, "a string");
        }
    }
    void readBool(const char* key, bool& field)
    {
        if (auto v = required(key)) {
            if (v->isBool())
                field = v->toBool();
            else
                fail(key, "a Boolean");
        }
    }
    // A whole number in [min, max] (as long double so the unsigned 64-bit range fits).
    std::optional<long double> wholeNumber(const char* key, long double min, long double max)
    {
        auto v = required(key);
        if (!v)
            return std::nullopt;
        if (v->isDouble()) {
            const QVariant var = v->toVariant();
            long double n;
            if (var.typeId() == QMetaType::LongLong)
                n = static_cast<long double>(var.toLongLong());
            else
                n = static_cast<long double>(v->toDouble());
            if (std::isfinite(n) && std::trunc(n) == n && n >= min && n <= max)
                return n;
        }
        fail(key, "an integer in range");
        return std::nullopt;
    }

private:
    void record(const char* key, const QString& message)
    {
        if (!failed())
            m_error = message;
        m_failedKeys << QLatin1String(key);
    }

    QJsonObject m_object;
    Mode m_mode;
    QString m_error;
    QStringList m_failedKeys;
};

QString keyName(quint16 code)
{
    static const char* const names[54] = {
        "A", "S", "D", "F", "H", "G", "Z", "X", "C", "V", nullptr, "B", "Q", "W", "E", "R", "Y", "T",
        "1", "2", "3", "4", "6", "5", "=", "9", "7", "-", "8", "0", "]", "O", "U", "[", "I", "P", "Return",
        "L", "J", "'", "K", ";", "\\", ",", "/", "N", "M", ".", "Tab", "Space", "`", "Delete", "Enter", "Escape",
    };
    if (code < 54 && names[code])
        return QString::fromLatin1(names[code]);
    return QStringLiteral("Key") + QString::number(code);
}

} // namespace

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
    return QStringLiteral("normal");
}

QString rawValue(EncryptionMethod method)
{
    return method == EncryptionMethod::zipCrypto ? QStringLiteral("zipCrypto") : QStringLiteral("aes256");
}

std::optional<CompressionLevel> compressionLevelFromRawValue(const QString& raw)
{
    for (CompressionLevel l : allCompressionLevels())
        if (raw == rawValue(l))
            return l;
    return std::nullopt;
}

std::optional<EncryptionMethod> encryptionMethodFromRawValue(const QString& raw)
{
    for (EncryptionMethod m : allEncryptionMethods())
        if (raw == rawValue(m))
            return m;
    return std::nullopt;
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

// Reads every key of `object` into `c`, in the stored order.
void readKeys(KeyReader& r, const QJsonObject& object, BackupConfiguration& c)
{
    r.readString("namingPattern", c.namingPattern);
    r.readString("defaultDescription", c.defaultDescription);
    r.readBool("alwaysAskForDescription", c.alwaysAskForDescription);
    r.readString("destinationPath", c.destinationPath);
    if (auto v = r.required("compressionLevel")) {
        auto level = v->isString() ? compressionLevelFromRawValue(v->toString()) : std::nullopt;
        if (level)
            c.compressionLevel = *level;
        else
            r.fail("compressionLevel", "a known compression level");
    }
    r.readBool("usePassword", c.usePassword);
    r.readString("password", c.password);
    if (auto v = r.required("encryptionMethod")) {
        auto method = v->isString() ? encryptionMethodFromRawValue(v->toString()) : std::nullopt;
        if (method)
            c.encryptionMethod = *method;
        else
            r.fail("encryptionMethod", "a known encryption method");
    }
    if (r.reading()) {
        const QJsonValue schedule = object.value(QLatin1String("scheduleConfig"));
        if (!schedule.isUndefined() && !schedule.isNull()) {
            QString scheduleError;
            auto decoded = schedule.isObject() ? ScheduleConfiguration::fromJson(schedule.toObject(), &scheduleError)
                                               : std::nullopt;
            if (decoded)
                c.scheduleConfig = decoded;
            else
                r.fail("scheduleConfig", "a readable schedule");
        }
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
    if (auto v = r.required("customExclusions")) {
        QStringList patterns;
        bool ok = v->isArray();
        for (const QJsonValue& item : v->toArray()) {
            if (!item.isString()) {
                ok = false;
                break;
            }
            patterns << item.toString();
        }
        if (ok)
            c.customExclusions = patterns;
        else
            r.fail("customExclusions", "a list of strings");
    }
    r.readBool("preservePathStructure", c.preservePathStructure);
    r.readBool("createTimestampedFolders", c.createTimestampedFolders);
    if (auto n = r.wholeNumber("maxBackupSize", -9223372036854775808.0L, 9223372036854775807.0L))
        c.maxBackupSize = static_cast<qint64>(*n);
    r.readBool("excludeEmptyDirectories", c.excludeEmptyDirectories);
    r.readBool("hotKeyEnabled", c.hotKeyEnabled);
    if (auto n = r.wholeNumber("hotKeyModifiers", 0.0L, 18446744073709551615.0L))
        c.hotKeyModifiers = static_cast<quint64>(*n);
    if (auto n = r.wholeNumber("hotKeyKeyCode", 0.0L, 65535.0L))
        c.hotKeyKeyCode = static_cast<quint16>(*n);
}

} // namespace

std::optional<BackupConfiguration> BackupConfiguration::fromJson(const QJsonObject& object, QString* error)
{
    BackupConfiguration c;
    KeyReader r(object, KeyReader::Mode::Strict);
    readKeys(r, object, c);
    if (r.failed()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return c;
}

BackupConfiguration BackupConfiguration::salvage(const QByteArray& data, QStringList* unreadableKeys)
{
    BackupConfiguration c;
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    KeyReader r(doc.object(), KeyReader::Mode::Salvage);
    readKeys(r, doc.object(), c);
    if (unreadableKeys)
        *unreadableKeys = r.failedKeys();
    return c;
}


std::optional<BackupConfiguration> BackupConfiguration::fromJsonData(const QByteArray& data, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError
                ? parseError.errorString()
                : QStringLiteral("The backup configuration is not a JSON object.");
        return std::nullopt;
    }
    return fromJson(doc.object(), error);
}

std::optional<QString> BackupConfiguration::hotKeyDisplayString() const
{
    // Key code 0 is the A key: what tells a hot key from none is a modifier.
    if (!hotKeyEnabled || (hotKeyModifiers & kHotKeyModifierBits) == 0)
        return std::nullopt;
    QString text;
    if (hotKeyModifiers & kHotKeyCommand)
        text += QStringLiteral("⌘");
    if (hotKeyModifiers & kHotKeyOption)
        text += QStringLiteral("⌥");
    if (hotKeyModifiers & kHotKeyControl)
        text += QStringLiteral("⌃");
    if (hotKeyModifiers & kHotKeyShift)
        text += QStringLiteral("⇧");
    return text + keyCodeToString(hotKeyKeyCode);
}

QString BackupConfiguration::keyCodeToString(quint16 keyCode) { return keyName(keyCode); }

StoredBackupConfiguration storedBackupConfiguration(const Project& project)
{
    StoredBackupConfiguration out;
    if (!project.backupConfigData)
        return out;
    out.configuration = BackupConfiguration::fromJsonData(*project.backupConfigData, &out.error);
    out.state = out.configuration ? StoredConfigState::Readable : StoredConfigState::Unreadable;
    if (out.configuration)
        out.error.clear();
    return out;
}

std::optional<BackupConfiguration> backupConfiguration(const Project& project)
{
    return storedBackupConfiguration(project).configuration;
}

void setBackupConfiguration(Project& project, const std::optional<BackupConfiguration>& configuration)
{
    if (!configuration) {
        project.backupConfigData.reset();
        return;
    }
    project.backupConfigData = configuration->toJsonData();
}

} // namespace wisp
