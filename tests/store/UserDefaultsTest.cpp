/*
 * Runs the settings store against real files in temporary folders and checks what a store opened
 * later on the same path reads back. Each test makes its own folder, so no settings pass from one
 * test to the next. A restart is played by constructing another UserDefaults on the same path.
 * Typed reads give optionals, so a missing key and a value of the wrong type look the same to the
 * caller.
 */
#include "store/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QPoint>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

using namespace wisp;

TEST(UserDefaults, KeepsEachValueTypeAcrossARestart)
{
    const QString path = test::TestEnvironment::makeTempDir() + "/settings.json";
    // The 123 ms at the end would be lost by a store that keeps whole seconds.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'765'000'000'123, Qt::UTC);
    {
        UserDefaults d(path);
        d.set("flag", true);
        // 2^40 does not fit in 32 bits, so narrowing on the way to the file or back would show.
        d.set("count", qint64(1) << 40);
        d.set("ratio", 0.5);
        d.set("name", QStringLiteral("Deutsch"));
        // The length has to be given: the first byte is zero, and a plain C string would end
        // there. 0xff is not valid UTF-8 either, so the bytes cannot pass through the file as
        // ordinary text.
        d.set("blob", QByteArray("\x00\x01\xff", 3));
        d.set("when", when);
        d.set("codes", QStringList{"de"});
        d.set("map", QVariantMap{{"a", QByteArray("x")}, {"b", 3}});
    }
    UserDefaults d(path);
    EXPECT_EQ(d.boolean("flag"), true);
    EXPECT_EQ(d.integer("count"), qint64(1) << 40);
    EXPECT_EQ(d.real("ratio"), 0.5);
    EXPECT_EQ(d.string("name"), QStringLiteral("Deutsch"));
    EXPECT_EQ(d.data("blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(d.date("when"), when);
    EXPECT_EQ(d.stringList("codes"), QStringList{"de"});
    const auto map = d.dictionary("map");
    ASSERT_TRUE(map.has_value());
    // Types must survive inside a map too: the bytes may not come back as a string.
    EXPECT_EQ(map->value("a").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(map->value("b").toLongLong(), 3);

    // A value of another type counts as absent for a typed read.
    EXPECT_FALSE(d.boolean("name").has_value());
    // A stored true is not read as 1.
    EXPECT_FALSE(d.integer("flag").has_value());
    EXPECT_FALSE(d.string("count").has_value());
    EXPECT_EQ(d.real("count"), double(qint64(1) << 40)); // an integer reads as a double

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits; what is left is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(UserDefaults, SignalsEachChangedKey)
{
    UserDefaults d(test::TestEnvironment::makeTempDir() + "/settings.json");
    QSignalSpy spy(&d, &UserDefaults::valueChanged);
    d.set("a", 1);
    d.remove("a");
    d.remove("a"); // nothing to remove: no signal
    // One signal for the set and one for the first remove.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_FALSE(d.contains("a"));
}

TEST(UserDefaults, AnUnreadableFileIsKeptAsideNotOverwritten)
{
    const QString dir = test::TestEnvironment::makeTempDir();
    const QString path = dir + "/settings.json";
    // The broken text has to be there before the store is constructed, since it is the opening
    // that meets it.
    test::writeFile(path, "{ not json");
    UserDefaults d(path);
    EXPECT_FALSE(d.contains("anything"));
    const QStringList aside = QDir(dir).entryList({"settings.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(test::readFile(dir + "/" + aside.first()), QByteArray("{ not json"));
    d.set("fresh", true);
    EXPECT_EQ(UserDefaults(path).boolean("fresh"), true);

    // Something at the path that cannot even be opened is kept aside too, not
    // replaced by the next change.
    const QString other = dir + "/other.json";
    // A folder stands where the file belongs. Its child lets the check below prove that the folder
    // was moved whole and not made anew.
    ASSERT_TRUE(QDir().mkpath(other + "/inside"));
    UserDefaults e(other);
    e.set("fresh", true);
    const QStringList otherAside = QDir(dir).entryList({"other.json.unreadable-*"});
    ASSERT_EQ(otherAside.size(), 1);
    EXPECT_TRUE(QFileInfo(dir + "/" + otherAside.first() + "/inside").isDir());
    EXPECT_EQ(UserDefaults(other).boolean("fresh"), true);
}

TEST(UserDefaults, RefusesValuesItCannotStore)
{
    UserDefaults d(test::TestEnvironment::makeTempDir() + "/settings.json");
    EXPECT_FALSE(d.set("point", QPoint(1, 2)));
    EXPECT_FALSE(d.contains("point"));
    // Numbers JSON cannot hold would cost every setting at the next start.
    d.set("kept", false);
    EXPECT_FALSE(d.set("nan", std::nan("")));
    // The infinity sits inside a list, so looking at the outer value alone would let it through.
    EXPECT_FALSE(d.set("list", QVariantList{1.0, HUGE_VAL}));
    EXPECT_FALSE(d.contains("nan"));
    UserDefaults again(d.filePath());
    // The optional has to hold false; an empty one would mean that the setting was lost.
    EXPECT_EQ(again.boolean("kept"), false);
}
