// label: sanitizer_runs
// The wait the process makes for each pool before its static objects go: once
// it returns, every job has ended and all it wrote is there to read (in a
// ThreadSanitizer build too, which cannot see the pool's own locks).
#include "util/PoolJob.h"

#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace wisp;

TEST(PoolJobWait, EveryJobHasEndedAndWhatItWroteIsSeenWhenTheWaitReturns)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    constexpr int jobs = 8; // more than the pool runs at once: some still wait their turn
    std::vector<int> written(jobs, 0); // plain data, read only after the wait
    std::atomic<bool> go{false};
    for (int i = 0; i < jobs; ++i) {
        PoolJob::start(&pool, [&written, &go, i] {
            while (!go.load())
                QThread::usleep(200);
            QThread::msleep(5);
            written[i] = i + 1;
        });
    }
    go.store(true);
    PoolJob::waitForAll(&pool);

    EXPECT_EQ(pool.activeThreadCount(), 0);
    for (int i = 0; i < jobs; ++i)
        EXPECT_EQ(written[i], i + 1) << "job " << i;
}
