// label: restore_says_why
// A failed restore says why, where the archive tells it: a wrong or missing
// password, an archive gone, damaged (naming the entry) or cut short. The
// window, the restore history and the notification carry the same text, and
// a name in it stays on one line.
#include "fakes/FakeNotificationCenter.h"
#include "restore/RestoreArchiveAccess.h"
#include "restore/RollbackManager.h"
#include "store/LanguageManager.h"
#include "support/BackupTestSupport.h"
#include "support/RestoreTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"
#include "util/BackgroundFileWriter.h"
#include "util/FileNameBytes.h"
#include "util/SafeFormatter.h"
#include "zip/ZipTool.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

QString damagedAt(const QString& entry)
{
    return format(localized("restore_archive_damaged_entry"), entry);
}

// The archive's local headers: (offset, name), in archive order.
QList<std::pair<qsizetype, QByteArray>> localHeaders(const QByteArray& zip)
{
    QList<std::pair<qsizetype, QByteArray>> headers;
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0 && at + 30 <= zip.size(); at = zip.indexOf("PK\x03\x04", at + 4)) {
        const int nameLength = uchar(zip[at + 26]) | (uchar(zip[at + 27]) << 8);
        headers.append({at, zip.mid(at + 30, nameLength)});
    }
    return headers;
}

// A byte of the last file entry's data turned over: the entries before it
// read as they were.
bool damageLastFile(const QString& archive, QString* entryName)
{
    QByteArray zip = readFile(archive);
    const auto headers = localHeaders(zip);
    for (qsizetype i = headers.size() - 1; i >= 0; --i) {
        const auto& [at, name] = headers[i];
        if (name.endsWith('/'))
            continue;
        const int extraLength = uchar(zip[at + 28]) | (uchar(zip[at + 29]) << 8);
        const qsizetype data = at + 30 + name.size() + extraLength;
        zip[data + 40] = char(zip[data + 40] ^ 0x5A);
        *entryName = QString::fromUtf8(name);
        return writeFile(archive, zip);
    }
    return false;
}

class RestoreSaysWhy : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = TestEnvironment::makeTempDir("says-why");
        folder = base + "/App";
        makeTree(folder, {"main.c", "src/", "src/lib.c"});
        source = base + "/then/App";
        // Data that does not compress: a damaged byte lies inside an entry.
        for (QByteArray* data : {&a, &b}) {
            data->resize(6000);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(data->data()), data->size() / 4);
        }
        ASSERT_TRUE(writeFile(source + "/a.txt", a));
        ASSERT_TRUE(writeFile(source + "/b.txt", b));
    }

    std::unique_ptr<RollbackManager> makeManager()
    {
        RollbackManager::Dependencies deps = rollbackDependencies(env, notifications);
        return std::make_unique<RollbackManager>(deps);
    }

    QString zipOf(const QString& name, const QString& password = {}, bool aes = true)
    {
        const QString path = base + QLatin1Char('/') + name;
        EXPECT_TRUE(ZipTool::createZipFileAtPath(path, source, true, -1, password, aes, {}));
        return path;
    }

    QString base, folder, source;
    QByteArray a, b;
    FakeRestoreEnvironment env;
    FakeNotificationCenter notifications;
};

// Each failure: the same text in the window's source (the manager's error),
// the restore history and the notification; the folder untouched.
TEST_F(RestoreSaysWhy, EachFailureTellsItsCauseEverywhere)
{
    const QString aes = zipOf("aes.zip", "right");
    const QString traditional = zipOf("zipcrypto.zip", "right", false);
    const QString plain = zipOf("plain.zip");
    const QString cut = base + "/cut.zip";
    const QByteArray whole = readFile(plain);
    ASSERT_TRUE(writeFile(cut, whole.left(whole.size() * 6 / 10)));
    const QString damaged = zipOf("damaged.zip", "right", false);
    QString damagedEntry;
    ASSERT_TRUE(damageLastFile(damaged, &damagedEntry));
    const QString broken = base + "/broken.zip";
    QList<FixtureEntry> entries = {FixtureEntry::folder("broken/"), FixtureEntry::file("broken/file04.c", "int a;"),
                                   FixtureEntry::file("broken/file05.c", "int b;")};
    entries[2].badCrc = true;
    ASSERT_TRUE(writeZip(broken, entries));

    // A wrong traditional password that passes the one-byte check of the
    // first entry's header, and so reads as bad data there (found with
    // Python's zipfile, which checks that byte alone).
    ASSERT_TRUE(hasTool("python3"));
    const ToolRun search = runTool("python3", {"-c", R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
first = next(i for i in z.infolist() if i.flag_bits & 1 and i.file_size > 0)
for n in range(100000):
    try:
        z.open(first, pwd=b"wrong%d" % n).close()
    except RuntimeError:
        continue
    print("wrong%d" % n)
    break
)",
                                                   traditional});
    const std::optional<QString> passing = QString::fromUtf8(search.output.trimmed());
    ASSERT_TRUE(passing->startsWith("wrong")) << "no password passed the check byte: " << search.output.toStdString();

    BackupConfiguration stored;
    stored.usePassword = true;
    stored.password = "also-wrong";
    const struct {
        const char* name;
        QString archive;
        std::optional<QString> typed;
        bool storedPassword;
        QString text;
    } cases[] = {
        {"a wrong typed AES password", aes, QString("wrong"), false, localized("restore_password_wrong")},
        {"a wrong traditional password past the check byte", traditional, passing, false,
         localized("restore_password_wrong")},
        // The stored one is never tried after a typed one: the reason is the typed one's.
        {"a wrong typed password, a stored one too", aes, QString("wrong"), true, localized("restore_password_wrong")},
        {"no password at all", aes, std::nullopt, false, localized("restore_password_wrong")},
        {"a wrong stored password", aes, std::nullopt, true, localized("restore_password_wrong")},
        {"the right password, a damaged entry after the first", damaged, QString("right"), false,
         damagedAt(damagedEntry)},
        {"a damaged entry", broken, std::nullopt, false, damagedAt("broken/file05.c")},
        {"an archive cut short", cut, std::nullopt, false, localized("restore_archive_damaged")},
        {"an archive gone", base + "/gone.zip", std::nullopt, false, localized("rollback_error_backup_file_not_found")},
    };
    const QStringList before = treeFingerprint(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.projectList = {c.storedPassword ? makeProject("App", folder, stored) : makeProject("App", folder)};
        auto manager = makeManager();
        notifications.requests.clear();
        EXPECT_EQ(restoreAndWait(*manager, snapshotOf("App", folder, c.archive), false, true, c.typed), false);
        EXPECT_EQ(manager->restoreError(), c.text);
        ASSERT_FALSE(manager->restoreHistory().isEmpty());
        EXPECT_EQ(manager->restoreHistory().first().errorMessage, c.text);
        ASSERT_TRUE(waitUntil([&] { return notifications.requests.size() == 1; }));
        EXPECT_EQ(notifications.requests.first().body,
                  format(localized("restore_error_with_details_body"), QStringLiteral("App"), c.text));
        EXPECT_EQ(treeFingerprint(folder), before);
    }

    // The right password then restores the protected snapshot.
    auto manager = makeManager();
    EXPECT_EQ(restoreAndWait(*manager, snapshotOf("App", folder, aes), false, true, QString("right")), true);
    EXPECT_EQ(readFile(folder + "/a.txt"), a);
}

// A damaged entry whose name holds control characters is named on one line,
// each of them shown as its escape; in every language.
TEST_F(RestoreSaysWhy, ANameWithControlCharactersStaysOnOneLine)
{
    const QString archive = base + "/controls.zip";
    QList<FixtureEntry> entries = {FixtureEntry::file("ok.c", "int a;"),
                                   FixtureEntry::file("line\nbreak\tand\rreturn\x7f.c", "int b;")};
    entries[1].badCrc = true;
    ASSERT_TRUE(writeZip(archive, entries));
    const QString shown = QStringLiteral(R"(line\nbreak\tand\rreturn\x7f.c)");
    EXPECT_EQ(inlineFileName(QStringLiteral("line\nbreak\tand\rreturn\x7f.c")), shown);
    EXPECT_EQ(inlineFileName(QString::fromUtf8("a\u2028b\u0085c\x01\x1b")), QStringLiteral(R"(a\u2028b\x85c\x01\x1b)"));
    EXPECT_EQ(inlineFileName(fileNameText("caf\xE9\n")), QString::fromUtf8("caf\uFFFD") + QStringLiteral(R"(\n)"));
    for (const LanguageManager::Language& language : LanguageManager::supportedLanguages()) {
        SCOPED_TRACE(language.code.toStdString());
        LanguageManager::shared().setLanguage(language.displayName);
        auto manager = makeManager();
        EXPECT_EQ(restoreAndWait(*manager, snapshotOf("App", folder, archive)), false);
        const QString text = manager->restoreError().value_or(QString());
        EXPECT_EQ(text, damagedAt(shown));
        EXPECT_NE(text, localized("restore_archive_damaged_entry")) << "an untranslated key";
        for (QChar c : text)
            EXPECT_FALSE(c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                         c == QChar::ParagraphSeparator)
                << "U+" << QString::number(c.unicode(), 16).toStdString();
    }
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
}

} // namespace
