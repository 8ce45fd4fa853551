/*
 * Checks how strings files are parsed, that the tables of all supported languages agree, and how
 * the shared manager picks a table. A language name is stored in the user defaults and mapped to a
 * code, and the code selects the table that localizedString() reads. The manager takes up the
 * stored name when it is created, so defaults and a replaced resources directory are set before
 * shared() is called. A switch announces itself partly at once and partly in later turns of the
 * event loop.
 */
#include "store/LanguageManager.h"
#include "store/StringsTable.h"
#include "store/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wisp;

namespace {
// The defaults and the shared manager outlive a single test in the same process. Both are cleared
// beforehand so that each test begins like a first launch, and the manager is reset again
// afterwards.
class LanguageManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::standard().remove("selectedLanguage");
        UserDefaults::standard().remove("AppleLanguages");
        LanguageManager::resetForTesting();
    }
    void TearDown() override
    {
        // The directory is set back before the manager is reset, so a test that uses tables of its
        // own does not leave them to the next one.
        LanguageManager::setResourcesDirectoryForTesting({});
        LanguageManager::resetForTesting();
    }
};
} // namespace

TEST(StringsTable, ParsesCommentsEscapesAndUnicode)
{
    const QString text = QStringLiteral(
        "/* block \"comment\" */\n"
        "// line comment\n"
        "\"plain\" = \"Plain\";\n"
        "\"escaped\" = \"A \\\"quoted\\\" \\\\ line\\nnext\\ttab\";\n"
        "\"unicode\" = \"\\U00E9t\\u00e9 \u4e2d \\UD83D\\UDE00 \\u12z \\uq\";\n"
        "\"fmt\"=\"%1$@ – %2$@\" ;\n"
        "bare_key = bare;\n");
    QString error;
    const StringsTable t = StringsTable::parse(text, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(t.value("plain"), QStringLiteral("Plain"));
    EXPECT_EQ(t.value("escaped"), QStringLiteral("A \"quoted\" \\ line\nnext\ttab"));
    EXPECT_EQ(t.value("unicode"), QString::fromUtf8("\u00e9t\u00e9 \u4e2d \U0001F600 \u0012z \\uq"));
    EXPECT_EQ(t.value("fmt"), QStringLiteral("%1$@ – %2$@"));
    EXPECT_EQ(t.value("bare_key"), QStringLiteral("bare"));
    EXPECT_FALSE(t.value("missing").has_value());

    // Broken input sets the error but still returns the entries read before it, so a caller has to
    // look at the error to know that the table is incomplete.
    const StringsTable broken = StringsTable::parse("\"a\" = \"A\";\n\"b\" = \"unterminated", &error);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(broken.value("a"), QStringLiteral("A"));
}

TEST(StringsTables, EveryLanguageHasTheSameKeysAsEnglish)
{
    const QString dir = LanguageManager::resourcesDirectory();
    const auto english = StringsTable::load(dir + "/en.lproj/Localizable.strings");
    ASSERT_TRUE(english.has_value());
    QStringList englishKeys = english->keys();
    // Sorted on both sides, so the order of entries in a file does not matter, only which keys
    // there are.
    englishKeys.sort();
    // Pins the size of the list, so adding or removing a language means changing this number too.
    ASSERT_EQ(LanguageManager::supportedLanguages().size(), 11);
    for (const auto& language : LanguageManager::supportedLanguages()) {
        const QString path = dir + "/" + language.code + ".lproj/Localizable.strings";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QString error;
        // Parsed here instead of through load(), so that the parser's error text can be shown next
        // to the language code.
        const StringsTable table = StringsTable::parse(QString::fromUtf8(file.readAll()), &error);
        EXPECT_TRUE(error.isEmpty()) << language.code.toStdString() << ": " << error.toStdString();
        QStringList keys = table.keys();
        keys.sort();
        // Equality works both ways: a key missing from a translation fails, and so does one that
        // English lacks.
        EXPECT_EQ(keys, englishKeys) << language.code.toStdString();
    }
}

// With nothing stored, creating the manager is enough to write "en" to AppleLanguages; no call to
// setLanguage() is needed.
TEST_F(LanguageManagerTest, FirstLaunchIsEnglish)
{
    auto& m = LanguageManager::shared();
    EXPECT_EQ(m.currentLanguage(), QStringLiteral("English"));
    EXPECT_EQ(UserDefaults::standard().stringList("AppleLanguages"), QStringList{"en"});
    EXPECT_EQ(m.currentBundleCode(), QStringLiteral("en"));
}

// Names are matched exactly, including case: "deutsch" is not "Deutsch" and gets "en", just like a
// name that is not in the table.
TEST_F(LanguageManagerTest, CodesFollowTheTableExactly)
{
    EXPECT_EQ(LanguageManager::languageCode(QStringLiteral("中文 (繁體)")), QStringLiteral("zh-Hant"));
    EXPECT_EQ(LanguageManager::languageCode(QStringLiteral("Español (México)")), QStringLiteral("es-MX"));
    EXPECT_EQ(LanguageManager::languageCode(QStringLiteral("deutsch")), QStringLiteral("en"));
    EXPECT_EQ(LanguageManager::languageCode(QStringLiteral("Klingon")), QStringLiteral("en"));
}

TEST_F(LanguageManagerTest, SwitchingPersistsAndSignalsInOrder)
{
    auto& m = LanguageManager::shared();
    // Signals still queued from construction would otherwise land in the list below and upset the
    // expected order.
    test::processPendingEvents(); // construction's own announcements
    QStringList order;
    QString textSeenByListener;
    QObject::connect(&m, &LanguageManager::languageChanged, [&] {
        order << "languageChanged";
        textSeenByListener = LanguageManager::localizedString("schedule_daily");
    });
    QObject::connect(&m, &LanguageManager::refreshTriggerChanged, [&] { order << "refresh"; });
    QObject::connect(&m, &LanguageManager::bundleLocalizedStringDidChange, [&] { order << "bundle"; });
    const QUuid before = m.refreshTrigger();
    m.setLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(order, QStringList{"languageChanged"}); // the rest arrives in later turns
    // The trigger still has its old value when setLanguage() returns; it changes in a later turn,
    // together with its signal.
    EXPECT_EQ(m.refreshTrigger(), before);
    ASSERT_TRUE(test::waitUntil([&] { return order.size() >= 3; }));
    EXPECT_EQ(order, (QStringList{"languageChanged", "refresh", "bundle"}));
    EXPECT_NE(m.refreshTrigger(), before);
    EXPECT_EQ(UserDefaults::standard().string("selectedLanguage"), QStringLiteral("Deutsch"));
    EXPECT_EQ(UserDefaults::standard().stringList("AppleLanguages"), QStringList{"de"});
    EXPECT_EQ(m.currentBundleCode(), QStringLiteral("de"));
    EXPECT_EQ(textSeenByListener, QStringLiteral("Täglich")); // the listener already sees the new table
    EXPECT_EQ(LanguageManager::localizedString("projects_count_simple"), QStringLiteral("Projekte"));

    // A restart keeps the choice.
    LanguageManager::resetForTesting();
    // Reloading the defaults along with the manager makes the choice come from what was stored,
    // not from values left in memory.
    UserDefaults::reloadStandardForTesting();
    EXPECT_EQ(LanguageManager::shared().currentLanguage(), QStringLiteral("Deutsch"));
    EXPECT_EQ(LanguageManager::shared().currentBundleCode(), QStringLiteral("de"));
}

// The fallback applies to the table only. The unknown name is still reported as the current
// language, so the name and the bundle code can disagree.
TEST_F(LanguageManagerTest, AnUnknownStoredNameReadsEnglishButKeepsTheName)
{
    UserDefaults::standard().set("selectedLanguage", QStringLiteral("Klingon"));
    auto& m = LanguageManager::shared();
    EXPECT_EQ(m.currentLanguage(), QStringLiteral("Klingon"));
    EXPECT_EQ(m.currentBundleCode(), QStringLiteral("en"));
}

TEST_F(LanguageManagerTest, MissingKeysGiveTheKeyAndAMissingFolderGivesEnglish)
{
    // Tables of our own: German lacks one key, French has no folder at all.
    const QString dir = test::TestEnvironment::makeTempDir("tables");
    // "farewell" exists only in English, so its result shows which table was read: the bare key
    // under German, "Bye" once the English table is in use.
    test::writeFile(dir + "/en.lproj/Localizable.strings", "\"greeting\" = \"Hello\";\n\"farewell\" = \"Bye\";\n");
    test::writeFile(dir + "/de.lproj/Localizable.strings", "\"greeting\" = \"Hallo\";\n");
    LanguageManager::setResourcesDirectoryForTesting(dir);

    EXPECT_EQ(LanguageManager::localizedString("greeting"), QStringLiteral("Hello"));
    auto& m = LanguageManager::shared();
    m.setLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(LanguageManager::localizedString("greeting"), QStringLiteral("Hallo"));
    EXPECT_EQ(LanguageManager::localizedString("farewell"), QStringLiteral("farewell")); // not the English text

    m.setLanguage(QStringLiteral("Français"));
    EXPECT_EQ(m.currentLanguage(), QStringLiteral("Français"));
    // AppleLanguages follows the chosen language even though its folder is missing; only the table
    // falls back to English.
    EXPECT_EQ(UserDefaults::standard().stringList("AppleLanguages"), QStringList{"fr"});
    EXPECT_EQ(m.currentBundleCode(), QStringLiteral("en"));
    EXPECT_EQ(LanguageManager::localizedString("farewell"), QStringLiteral("Bye"));
}
