// label: registry
#include "backup/BackupConfiguration.h"

#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace wisp;

namespace {

// Pins down how BackupConfiguration is turned into JSON and read back. Strict decoding through
// fromJson and fromJsonData gives a configuration or nothing, while salvage keeps each value it
// can read and lists the keys it could not. The key list here drives the encoding check, the
// missing and null cases and the salvage count, so a new required key has to be added to it.
// Further tests cover the three states of a configuration stored in a Project, the hot-key text
// and the enumeration names. Cases mostly start from a default configuration and change one thing,
// so a failure points at that change.
const QStringList kRequiredKeys{
    "namingPattern", "defaultDescription", "alwaysAskForDescription", "destinationPath", "compressionLevel",
    "usePassword", "password", "encryptionMethod", "excludeDSStore", "excludeMACOSX", "excludeGit",
    "excludeNodeModules", "excludeVSCode", "excludeIdea", "excludeLogs", "excludeTmpFiles", "includeHiddenFiles",
    "customExclusions", "preservePathStructure", "createTimestampedFolders", "maxBackupSize",
    "excludeEmptyDirectories", "hotKeyEnabled", "hotKeyModifiers", "hotKeyKeyCode"};

// Starts from a complete default object, so a rejected result can only be due to this one key.
// Inserting replaces an existing value and adds the key when the defaults lack it, as with
// scheduleConfig.
QJsonObject defaultsWith(const QString& key, const QJsonValue& value)
{
    QJsonObject o = BackupConfiguration().toJson();
    o.insert(key, value);
    return o;
}

} // namespace

TEST(BackupConfiguration, DefaultsEncodeEveryRequiredKeyAndNoSchedule)
{
    const BackupConfiguration c;
    EXPECT_EQ(c.namingPattern, "{ProjectName}_{Date}_{Time}_{Description}");
    EXPECT_TRUE(c.alwaysAskForDescription);
    EXPECT_EQ(c.compressionLevel, CompressionLevel::normal);
    EXPECT_EQ(c.encryptionMethod, EncryptionMethod::aes256);
    EXPECT_FALSE(c.includeHiddenFiles);
    EXPECT_TRUE(c.preservePathStructure);

    const QJsonObject o = QJsonDocument::fromJson(c.toJsonData()).object();
    // Both lists are sorted before comparison, so the check is on the exact set of names and not
    // on their order; an extra key fails it as much as a missing one.
    QStringList keys = o.keys();
    QStringList expected = kRequiredKeys;
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_FALSE(o.contains("scheduleConfig"));
    EXPECT_EQ(o["compressionLevel"].toString(), "normal");
    EXPECT_EQ(o["encryptionMethod"].toString(), "aes256");
    EXPECT_EQ(o["customExclusions"].toArray(), QJsonArray{});

    const auto back = BackupConfiguration::fromJsonData(c.toJsonData());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
}

TEST(BackupConfiguration, EveryFieldSurvivesARoundTrip)
{
    // A field that was never written or read would come back as its default. The fields whose
    // defaults the previous test states are therefore all given a different value here.
    BackupConfiguration c;
    c.namingPattern = "{ProjectName}-{Date}";
    c.defaultDescription = "nightly";
    c.alwaysAskForDescription = false;
    c.destinationPath = "/mnt/backups/é";
    c.compressionLevel = CompressionLevel::best;
    c.usePassword = true;
    // The quotes must be escaped in the JSON text and unescaped on the way back.
    c.password = "s3cret \"quoted\"";
    c.encryptionMethod = EncryptionMethod::zipCrypto;
    // The schedule is optional and starts out empty, so it needs a value before the next line may
    // reach through it.
    c.scheduleConfig = ScheduleConfiguration();
    c.scheduleConfig->timeInterval = TimeInterval::every5Minutes;
    c.excludeDSStore = false;
    c.excludeMACOSX = false;
    c.excludeGit = false;
    c.excludeNodeModules = false;
    c.excludeVSCode = false;
    c.excludeIdea = false;
    c.excludeLogs = false;
    c.excludeTmpFiles = false;
    c.includeHiddenFiles = true;
    c.customExclusions = {"*.o", "build/"};
    c.preservePathStructure = false;
    c.createTimestampedFolders = false;
    // The lowest 64-bit value is -2^63, a power of two that a double also holds exactly; the
    // highest value, tried further down, is the harder case.
    c.maxBackupSize = std::numeric_limits<qint64>::min();
    c.excludeEmptyDirectories = true;
    c.hotKeyEnabled = true;
    c.hotKeyModifiers = 0x1B00;
    c.hotKeyKeyCode = 65535;

    const auto back = BackupConfiguration::fromJsonData(c.toJsonData());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
    // Guards the check above: it would prove little if equality held for any two configurations.
    EXPECT_NE(*back, BackupConfiguration());

    // 2^63 - 1 has no exact double and would round up to 2^63, so this passes only if the size
    // stays an integer all the way through the JSON.
    c.maxBackupSize = std::numeric_limits<qint64>::max();
    EXPECT_EQ(BackupConfiguration::fromJsonData(c.toJsonData()), c);

    // Equality reaches into the nested schedule.
    BackupConfiguration other = c;
    other.scheduleConfig->workDays = {1};
    EXPECT_NE(other, c);
}

TEST(BackupConfiguration, ScheduleKeyIsOptionalAndUnknownKeysAreIgnored)
{
    // Null counts as no schedule for this optional key, whereas null in a required key makes
    // decoding fail.
    auto decoded = BackupConfiguration::fromJson(defaultsWith("scheduleConfig", QJsonValue::Null));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->scheduleConfig);

    // The nested schedule reads leniently: missing keys take their defaults.
    decoded = BackupConfiguration::fromJson(defaultsWith("scheduleConfig", QJsonObject{{"isEnabled", false}}));
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded->scheduleConfig);
    EXPECT_FALSE(decoded->scheduleConfig->isEnabled);
    EXPECT_EQ(decoded->scheduleConfig->timeInterval, TimeInterval::everyHour);

    EXPECT_TRUE(BackupConfiguration::fromJson(defaultsWith("somethingNew", 42)));
}

TEST(BackupConfiguration, UndecodableInputsGiveNoConfiguration)
{
    struct Case {
        std::string what;
        QJsonObject object;
    };
    std::vector<Case> cases;
    for (const QString& key : kRequiredKeys) {
        QJsonObject o = BackupConfiguration().toJson();
        o.remove(key);
        cases.push_back({"missing " + key.toStdString(), o});
        // A null key is still present in the object, so a test for presence alone would let it
        // through; the value's type has to be checked too.
        cases.push_back({"null " + key.toStdString(), defaultsWith(key, QJsonValue::Null)});
    }
    cases.push_back({"level not in table", defaultsWith("compressionLevel", "maximum")});
    cases.push_back({"level in other case", defaultsWith("compressionLevel", "Normal")});
    cases.push_back({"method not in table", defaultsWith("encryptionMethod", "aes128")});
    // QJsonValue::toBool quietly gives false for a number or a string, so the type must be checked
    // before converting.
    cases.push_back({"Boolean as number", defaultsWith("usePassword", 1)});
    cases.push_back({"Boolean as string", defaultsWith("excludeGit", "true")});
    cases.push_back({"string as number", defaultsWith("namingPattern", 7)});
    cases.push_back({"exclusions not a list", defaultsWith("customExclusions", "*.o")});
    // One bad element rejects the whole list; it is not dropped with "*.o" kept.
    cases.push_back({"exclusion not a string", defaultsWith("customExclusions", QJsonArray{"*.o", 3})});
    // Cut down to 16 bits, 65536 would become 0, which is the A key, and -1 would become 65535.
    // The range check must come before narrowing.
    cases.push_back({"key code above 16 bits", defaultsWith("hotKeyKeyCode", 65536)});
    cases.push_back({"negative key code", defaultsWith("hotKeyKeyCode", -1)});
    cases.push_back({"negative modifiers", defaultsWith("hotKeyModifiers", -256)});
    cases.push_back({"fractional size", defaultsWith("maxBackupSize", 1.5)});
    // 1e20 is well above the 64-bit limit of about 9.22e18, so it cannot be converted to qint64.
    cases.push_back({"size beyond 64 bits", defaultsWith("maxBackupSize", 1e20)});
    // Leniency in the schedule covers missing keys only; a key that is there with an unknown value
    // fails the whole configuration.
    cases.push_back({"bad nested schedule", defaultsWith("scheduleConfig", QJsonObject{{"timeInterval", "3hours"}})});
    cases.push_back({"schedule not an object", defaultsWith("scheduleConfig", "hourly")});
    for (const Case& tc : cases) {
        // Declared inside the loop so that a message left by an earlier case cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(BackupConfiguration::fromJson(tc.object, &error)) << tc.what;
        EXPECT_FALSE(error.isEmpty()) << tc.what;
    }
    // Cut-off text, a root that is an array and empty input all fail before any key is looked at.
    // The error argument may be left out.
    EXPECT_FALSE(BackupConfiguration::fromJsonData("{\"namingPattern\": "));
    EXPECT_FALSE(BackupConfiguration::fromJsonData("[1, 2]"));
    EXPECT_FALSE(BackupConfiguration::fromJsonData(""));
}

TEST(BackupConfiguration, StoredConfigurationHasThreeStates)
{
    Project project;
    EXPECT_EQ(storedBackupConfiguration(project).state, StoredConfigState::Absent);
    // backupConfiguration gives nothing for both absent and unreadable data; a caller that must
    // tell them apart needs storedBackupConfiguration.
    EXPECT_FALSE(backupConfiguration(project));

    BackupConfiguration c;
    c.destinationPath = "/backups";
    setBackupConfiguration(project, c);
    ASSERT_TRUE(project.backupConfigData);
    auto stored = storedBackupConfiguration(project);
    EXPECT_EQ(stored.state, StoredConfigState::Readable);
    EXPECT_EQ(stored.configuration, c);

    // An older layout without the hot-key code: unreadable, not defaults, and left as stored.
    QJsonObject old = c.toJson();
    old.remove("hotKeyKeyCode");
    const QByteArray oldBytes = QJsonDocument(old).toJson();
    // Assigned directly, since setBackupConfiguration takes a configuration and could not produce
    // data with a key missing.
    project.backupConfigData = oldBytes;
    stored = storedBackupConfiguration(project);
    EXPECT_EQ(stored.state, StoredConfigState::Unreadable);
    EXPECT_FALSE(stored.configuration);
    EXPECT_TRUE(stored.error.contains("hotKeyKeyCode")) << stored.error.toStdString();
    EXPECT_FALSE(backupConfiguration(project));
    // Reading must not rewrite or clear the stored bytes, or the user's old settings would be
    // lost.
    EXPECT_EQ(project.backupConfigData, oldBytes);

    setBackupConfiguration(project, std::nullopt);
    EXPECT_FALSE(project.backupConfigData);
}

TEST(BackupConfiguration, HotKeyDisplayStringAndKeyNames)
{
    BackupConfiguration c;
    c.hotKeyEnabled = true;
    c.hotKeyModifiers = kHotKeyCommand | kHotKeyShift;
    c.hotKeyKeyCode = 11;
    EXPECT_EQ(c.hotKeyDisplayString(), QStringLiteral("⌘⇧B"));

    // 0x1B00 is 0x1000 + 0x0800 + 0x0200 + 0x0100, all four modifier bits at once, which also
    // fixes the order of the symbols.
    c.hotKeyModifiers = 0x1B00;
    c.hotKeyKeyCode = 0; // the A key: a hot key like any other
    EXPECT_EQ(c.hotKeyDisplayString(), QStringLiteral("⌘⌥⌃⇧A"));
    c.hotKeyKeyCode = 53;
    EXPECT_EQ(c.hotKeyDisplayString(), QStringLiteral("⌘⌥⌃⇧Escape"));
    c.hotKeyEnabled = false;
    EXPECT_FALSE(c.hotKeyDisplayString());

    // Without one of the four modifier bits nothing is stored as a hot key.
    c.hotKeyEnabled = true;
    // The bits set here all lie below 0x0100, the lowest modifier bit, so enabling the hot key is
    // not enough to get a text.
    c.hotKeyModifiers = 0x00FF;
    c.hotKeyKeyCode = 49;
    EXPECT_FALSE(c.hotKeyDisplayString());

    // Codes without a name, such as 10, 54 and 96, fall back to "Key" and the number, so the
    // function has an answer across the whole 16-bit range.
    const std::vector<std::pair<quint16, QString>> names{
        {0, "A"}, {9, "V"}, {10, "Key10"}, {11, "B"}, {22, "6"}, {23, "5"}, {24, "="}, {27, "-"},
        {30, "]"}, {33, "["}, {36, "Return"}, {39, "'"}, {41, ";"}, {42, "\\"}, {43, ","}, {44, "/"},
        {47, "."}, {48, "Tab"}, {50, "`"}, {51, "Delete"}, {52, "Enter"}, {53, "Escape"}, {54, "Key54"},
        {96, "Key96"}, {65535, "Key65535"}};
    for (const auto& [code, name] : names)
        EXPECT_EQ(BackupConfiguration::keyCodeToString(code), name) << code;
}

TEST(BackupConfiguration, EnumerationsRawValuesAndZipLevels)
{
    EXPECT_EQ(allCompressionLevels(),
              (QList<CompressionLevel>{CompressionLevel::fastest, CompressionLevel::normal, CompressionLevel::best}));
    // On the usual zip scale of 0 to 9, level 0 stores data without compressing it.
    EXPECT_EQ(zipCompressionLevel(CompressionLevel::fastest), 0);
    EXPECT_EQ(zipCompressionLevel(CompressionLevel::normal), 6);
    EXPECT_EQ(zipCompressionLevel(CompressionLevel::best), 9);
    EXPECT_EQ(compressionLevelFromRawValue("best"), CompressionLevel::best);
    EXPECT_FALSE(compressionLevelFromRawValue("BEST"));
    EXPECT_EQ(allEncryptionMethods(), (QList<EncryptionMethod>{EncryptionMethod::zipCrypto, EncryptionMethod::aes256}));
    EXPECT_EQ(rawValue(EncryptionMethod::zipCrypto), "zipCrypto");
    EXPECT_EQ(encryptionMethodFromRawValue("aes256"), EncryptionMethod::aes256);
    EXPECT_FALSE(encryptionMethodFromRawValue("zipcrypto"));
}

TEST(BackupConfiguration, SalvageKeepsEveryValueThatStillReads)
{
    BackupConfiguration stored;
    stored.password = "s3cret";
    stored.usePassword = true;
    stored.destinationPath = "/backups/app";
    stored.customExclusions = {"*.bak", "build"};
    stored.hotKeyEnabled = true;
    stored.hotKeyModifiers = kHotKeyCommand | kHotKeyShift;
    stored.hotKeyKeyCode = 11;
    stored.excludeGit = false;

    QJsonObject o = stored.toJson();
    o.remove("namingPattern");                       // written by an older version
    o.insert("compressionLevel", "ultra");           // unknown value
    o.insert("maxBackupSize", "big");                // wrong type
    o.insert("scheduleConfig", 7);                   // not a schedule
    const QByteArray data = QJsonDocument(o).toJson();
    // Strict decoding has to fail on this data first; otherwise salvage would have nothing to
    // prove.
    ASSERT_FALSE(BackupConfiguration::fromJsonData(data));

    QStringList unreadable;
    const BackupConfiguration salvaged = BackupConfiguration::salvage(data, &unreadable);
    // The order is fixed by salvage and not by the edits above. A schedule that is present but
    // unreadable is reported, although a missing one is no error.
    EXPECT_EQ(unreadable, (QStringList{"namingPattern", "compressionLevel", "scheduleConfig", "maxBackupSize"}));
    BackupConfiguration expected = stored;
    expected.namingPattern = BackupConfiguration().namingPattern;
    expected.compressionLevel = CompressionLevel::normal;
    expected.maxBackupSize = 0;
    EXPECT_EQ(salvaged, expected);

    // Data that is not a JSON object at all: the initial values, every key named.
    const BackupConfiguration none = BackupConfiguration::salvage("not json", &unreadable);
    EXPECT_EQ(none, BackupConfiguration());
    // The list still held four names from the first call, so a matching size shows that salvage
    // replaces its contents and does not append. The optional schedule is not counted.
    EXPECT_EQ(unreadable.size(), kRequiredKeys.size());
}
