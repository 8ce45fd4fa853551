// label: engine
// Settings are written off the thread that changes them: a change never waits
// for the disk, reads see it at once, and the file follows, whole and
// owner-only.
#include "store/UserDefaults.h"
#include "util/BackgroundFileWriter.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

using namespace wisp;

TEST(UserDefaultsWrites, AChangeNeverWaitsForTheDisk)
{
    const QString dir = test::TestEnvironment::makeTempDir();
    const QString path = dir + "/settings.json";
    UserDefaults defaults(path);
    defaults.set("before", true);
    BackgroundFileWriter::shared().waitForIdle();

    // The writer is held up (a slow disk) by a file ahead of the settings.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    BackgroundFileWriter::shared().write(dir + "/ahead.json", "[]", 0644, nullptr, {}, [&](bool) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });

    ASSERT_TRUE(defaults.set("theme", QStringLiteral("dark")));
    defaults.set("theme", QStringLiteral("light")); // only the newest needs writing
    EXPECT_EQ(defaults.string("theme"), QStringLiteral("light"));
    EXPECT_EQ(test::readFile(path).contains("theme"), false); // the file has not caught up yet
    EXPECT_TRUE(BackgroundFileWriter::shared().isBusy());

    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // A fresh start reads what was handed over last.
    UserDefaults restarted(path);
    EXPECT_EQ(restarted.string("theme"), QStringLiteral("light"));
    EXPECT_EQ(restarted.boolean("before"), true);
    EXPECT_TRUE(defaults.synchronize());

    const QJsonObject values = QJsonDocument::fromJson(test::readFile(path)).object().value("values").toObject();
    EXPECT_EQ(values.value("theme").toObject().value("type").toString(), QStringLiteral("string"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A write that fails is reported by synchronize() once it has happened, and
// the values stay in effect.
TEST(UserDefaultsWrites, AFailedWriteIsReported)
{
    const QString dir = test::TestEnvironment::makeTempDir();
    const QString path = dir + "/settings.json";
    UserDefaults defaults(path);
    // Its folder cannot be made: a file stands where it would go.
    ASSERT_TRUE(test::writeFile(dir + "/taken", "a file"));
    UserDefaults unwritable(dir + "/taken/settings.json");
    unwritable.set("kept", true);
    BackgroundFileWriter::shared().waitForIdle();
    EXPECT_FALSE(unwritable.synchronize());
    EXPECT_EQ(unwritable.boolean("kept"), true);
    defaults.set("fine", true);
    BackgroundFileWriter::shared().waitForIdle();
    EXPECT_TRUE(defaults.synchronize());
}
