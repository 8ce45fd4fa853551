#pragma once

#include "util/PoolJob.h"

#include <QFuture>
#include <QFutureInterface>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <type_traits>

namespace wisp {

// The one background thread for long file work (archive creation and
// extraction, large tree scans, restores, cloud copies). Jobs run one at a
// time, in the order they were posted; a job's result is handed back on the
// thread of the context object (the GUI thread for managers), which alone
// changes published state.
class BackgroundWorker {
public:
    // How long a background thread with nothing to do lives (this one's, and
    // those of Qt's global pool, which the shell sets at start): long enough
    // for the jobs of one batch, short of the 10 s activity tick.
    static constexpr int kIdleThreadExpiryMs = 2000;

    static BackgroundWorker& shared();

    // Runs `job` on the worker; then `done(result)` on `context`'s thread,
    // unless `context` was destroyed meanwhile. `done` always runs in a later
    // event-loop turn than the call to run(), even when the job finishes
    // first, so a caller never sees its completion re-entrantly.
    template <typename Job, typename Done>
    void run(QObject* context, Job job, Done done)
    {
        PoolJob::run(&m_pool, std::move(job), context, std::move(done));
    }

    // Runs `job` on the worker with no completion.
    template <typename Job>
    QFuture<std::invoke_result_t<Job>> run(Job job)
    {
        using R = std::invoke_result_t<Job>;
        QFutureInterface<R> result;
        result.reportStarted();
        QFuture<R> future = result.future();
        PoolJob::start(&m_pool, [job = std::move(job), result]() mutable {
            if constexpr (std::is_void_v<R>)
                job();
            else
                result.reportAndMoveResult(job());
            result.reportFinished();
        });
        return future;
    }

    // True while a job runs or waits.
    bool isBusy() const { return m_pool.activeThreadCount() > 0; }
    // Blocks until every posted job has finished (used by a clean exit and tests).
    void waitForIdle() { PoolJob::waitForAll(&m_pool); }

private:
    BackgroundWorker();

    QThreadPool m_pool;
};

} // namespace wisp
