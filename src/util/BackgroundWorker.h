#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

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
        using R = std::invoke_result_t<Job>;
        QPointer<QObject> guard(context);
        auto pending = std::make_shared<Done>(std::move(done));
        QFuture<R> future = QtConcurrent::run(&m_pool, std::move(job));
        if constexpr (std::is_void_v<R>) {
            future.then(context, [guard, pending]() {
                if (guard)
                    QTimer::singleShot(0, guard.data(), [guard, pending]() {
                        if (guard)
                            (*pending)();
                    });
            });
        } else {
            future.then(context, [guard, pending](R result) {
                if (!guard)
                    return;
                auto value = std::make_shared<R>(std::move(result));
                QTimer::singleShot(0, guard.data(), [guard, pending, value]() {
                    if (guard)
                        (*pending)(std::move(*value));
                });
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
