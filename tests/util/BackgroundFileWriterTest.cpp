// label: engine
#include "util/BackgroundFileWriter.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace wisp;

namespace {

// A disk that takes as long as the test wants: each write waits until released.
struct SlowDisk {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int started = 0;
    QList<QPair<QString, QByteArray>> written;
    std::thread::id writerThread;

    BackgroundFileWriter::WriteFunction function()
    {
        return [this](const QString& path, const QByteArray& data, unsigned, QString* error) {
            std::unique_lock lock(mutex);
            ++started;
            writerThread = std::this_thread::get_id();
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
            written.append({path, data});
            if (data == "fail" && error)
                *error = QStringLiteral("disk full");
            return data != "fail";
        };
    }
    void waitForStart(int count)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started >= count; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

} // namespace

// While the disk is stuck on one write, handing over more returns at once;
// only the newest bytes of a waiting file are written, files keep their order,
// and nothing is written on the caller's thread.
TEST(BackgroundFileWriter, NeverBlocksTheCallerAndWritesTheNewestBytesInOrder)
{
    SlowDisk disk;
    BackgroundFileWriter writer(disk.function());
    writer.write(QStringLiteral("a"), "a1", 0600);
    disk.waitForStart(1);

    QElapsedTimer clock;
    clock.start();
    writer.write(QStringLiteral("a"), "a2", 0600);
    writer.write(QStringLiteral("b"), "b1", 0600);
    writer.write(QStringLiteral("a"), "a3", 0600);
    writer.write(QStringLiteral("b"), "b2", 0600);
    EXPECT_LT(clock.elapsed(), wisp::test::budgetMs(1000));
    EXPECT_TRUE(writer.isBusy());

    disk.release();
    writer.waitForIdle();
    EXPECT_FALSE(writer.isBusy());
    const QList<QPair<QString, QByteArray>> expected{{"a", "a1"}, {"a", "a3"}, {"b", "b2"}};
    EXPECT_EQ(disk.written, expected);
    EXPECT_NE(disk.writerThread, std::this_thread::get_id());
}

// A failed write is reported on the context's thread, not lost in the writer;
// a context gone by then hears nothing.
TEST(BackgroundFileWriter, ReportsAFailureOnTheContextThread)
{
    SlowDisk disk;
    disk.release();
    BackgroundFileWriter writer(disk.function());
    QObject context;
    auto gone = std::make_unique<QObject>();
    QStringList errors;
    std::thread::id reportedOn;
    writer.write(QStringLiteral("a"), "fail", 0600, &context, [&](const QString& error) {
        errors << error;
        reportedOn = std::this_thread::get_id();
    });
    writer.write(QStringLiteral("b"), "fail", 0600, gone.get(), [&](const QString& error) { errors << error; });
    writer.write(QStringLiteral("c"), "fine", 0600, &context, [&](const QString& error) { errors << error; });
    writer.waitForIdle();
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(errors, QStringList{QStringLiteral("disk full")});
    EXPECT_EQ(reportedOn, std::this_thread::get_id());
}

// The real writer: the file holds the last bytes handed over, with its mode.
TEST(BackgroundFileWriter, SharedWriterLeavesTheLastContentsOnDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.json"));
    for (int i = 0; i < 50; ++i)
        BackgroundFileWriter::shared().write(path, QByteArray::number(i), 0600);
    BackgroundFileWriter::shared().waitForIdle();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "49");
    EXPECT_EQ(file.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
}
