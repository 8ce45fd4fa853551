// label: store
#include "util/BackgroundWorker.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

using namespace wisp;
using namespace wisp::test;

// Pins down the threading rules of the shared background worker: jobs run one after another off
// the GUI thread, and a completion runs later on its context's thread, provided the context still
// exists. waitForIdle() tells that the jobs are over, while completions also need the event loop
// to turn. Since jobs and completions capture locals by reference, each test has to let them
// finish before it returns.
TEST(BackgroundWorker, CompletionRunsOnTheContextThreadInALaterTurnAndInOrder)
{
    QObject context;
    QList<int> order;
    std::atomic<bool> ranOffGuiThread{false};
    BackgroundWorker::shared().run(&context, [&] {
        ranOffGuiThread = QThread::currentThread() != qApp->thread();
        return 1;
    }, [&](int v) { order << v; EXPECT_EQ(QThread::currentThread(), qApp->thread()); });
    BackgroundWorker::shared().run(&context, [] { return 2; }, [&](int v) { order << v; });
    // A job without a result takes a completion without an argument, and still keeps its place in
    // the order.
    BackgroundWorker::shared().run(&context, [] {}, [&] { order << 3; });

    // Even with every job finished, no completion has run inside run().
    BackgroundWorker::shared().waitForIdle();
    EXPECT_TRUE(order.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (QList<int>{1, 2, 3}));
    EXPECT_TRUE(ranOffGuiThread);
}

TEST(BackgroundWorker, NoCompletionOnceTheContextIsGone)
{
    auto context = std::make_unique<QObject>();
    bool called = false;
    std::atomic<bool> jobRan{false};
    BackgroundWorker::shared().run(context.get(), [&] { jobRan = true; return 7; }, [&](int) { called = true; });
    // Waiting first means the job ends while the context is alive, so this covers a completion
    // already handed over but not yet run.
    BackgroundWorker::shared().waitForIdle();
    context.reset();
    processPendingEvents(); // the job is over; what it handed over is delivered
    EXPECT_TRUE(jobRan);
    EXPECT_FALSE(called);
}

TEST(BackgroundWorker, MoveOnlyResultsReachTheCompletion)
{
    QObject context;
    int got = 0;
    // A unique_ptr can't be copied, so the result has to be moved all the way from the job to the
    // completion.
    BackgroundWorker::shared().run(&context, [] { return std::make_unique<int>(42); },
                                   [&](std::unique_ptr<int> v) { got = *v; });
    ASSERT_TRUE(waitUntil([&] { return got == 42; }));
}

TEST(BackgroundWorker, OneJobAtATimeOnOneThread)
{
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> finished{0};
    QSet<QThread*> threads;
    std::mutex lock;
    for (int i = 0; i < 8; ++i) {
        BackgroundWorker::shared().run([&] {
            const int now = ++running;
            mostAtOnce = std::max(mostAtOnce.load(), now);
            {
                const std::lock_guard locked(lock);
                threads.insert(QThread::currentThread());
            }
            // The pause keeps each job running long enough for an overlap to show in the counter.
            QThread::msleep(20);
            --running;
            ++finished;
        });
    }
    BackgroundWorker::shared().waitForIdle();
    EXPECT_EQ(finished, 8);
    EXPECT_EQ(mostAtOnce, 1);
    const std::lock_guard locked(lock);
    EXPECT_EQ(threads.size(), 1);
}

TEST(BackgroundWorker, AContextDestroyedJustAsItsJobEndsIsNeverTouched)
{
    // The context goes on this thread at the moment its job ends on the
    // worker's; in a sanitizer build any touch of the gone context shows.
    int called = 0;
    // The race depends on timing, so it is tried many times.
    for (int i = 0; i < 200; ++i) {
        auto context = std::make_unique<QObject>();
        // Shared and captured by value, because the job may still read the flag after this round
        // of the loop has ended.
        auto go = std::make_shared<std::atomic<bool>>(false);
        BackgroundWorker::shared().run(context.get(), [go] {
            while (!*go)
                QThread::yieldCurrentThread();
            return 1;
        }, [&](int) { ++called; });
        *go = true;
        context.reset();
    }
    BackgroundWorker::shared().waitForIdle();
    processPendingEvents();
    EXPECT_EQ(called, 0);
}
