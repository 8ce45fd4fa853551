#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <type_traits>

namespace wisp {

// The one background thread for long file work (archive creation and
// extraction, large tree scans, restores, cloud copies). Jobs run one at a
// time, in the order they were posted; a job's result is handed back on the
// thread of the context object (the GUI thread for managers), which alone
// changes published state.
class BackgroundWorker {
public:
    static BackgroundWorker& shared();

    // Runs `job` on the worker; then `done(result)` on `context`'s thread,
    // unless `context` was destroyed meanwhile.
    template <typename Job, typename Done>
    void run(QObject* context, Job job, Done done)
    {
        using R = std::invoke_result_t<Job>;
        QPointer<QObject> guard(context);
        QFuture<R> future = QtConcurrent::run(&m_pool, std::move(job));
        if constexpr (std::is_void_v<R>) {
            future.then(context, [guard, done = std::move(done)]() mutable {
                if (guard)
                    done();
            });
        } else {
            future.then(context, [guard, done = std::move(done)](R result) mutable {
                if (guard)
                    done(std::move(result));
            });
        }
    }

    // Runs `job` on the worker with no completion.
    template <typename Job>
    QFuture<std::invoke_result_t<Job>> run(Job job)
    {
        return QtConcurrent::run(&m_pool, std::move(job));
    }

    // True while a job runs or waits.
    bool isBusy() const { return m_pool.activeThreadCount() > 0; }
    // Blocks until every posted job has finished (used by a clean exit and tests).
    void waitForIdle() { m_pool.waitForDone(); }

private:
    BackgroundWorker();
    QThreadPool m_pool;
};

} // namespace wisp
