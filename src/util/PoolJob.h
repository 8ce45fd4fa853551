#pragma once

#include "util/ThreadHandoff.h"

#include <QFuture>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace wisp::PoolJob {

// Starts `task` (a callable) in `pool`. The task is built whole on this
// thread before the pool sees it, so a ThreadSanitizer build sees everything
// it holds written before it runs (QtConcurrent's tasks are filled in after
// any mark this code could make).
template <typename Task>
void start(QThreadPool* pool, Task task)
{
    class Runnable final : public QRunnable {
    public:
        Runnable(QThreadPool* pool, Task task) : m_pool(pool), m_task(std::move(task)) {}
        void run() override
        {
            ThreadHandoff::acquire(this);
            m_task();
            // For waitForAll(): everything the task did (what it read
            // included) comes before the wait's end.
            ThreadHandoff::release(m_pool);
        }

    private:
        QThreadPool* m_pool;
        Task m_task;
    };
    auto* runnable = new Runnable(pool, std::move(task));
    ThreadHandoff::release(runnable);
    pool->start(runnable);
}

// Blocks until every job of `pool` has ended; what the jobs started through
// this header did is then ordered before whatever this thread does next. The
// process waits so for each pool it used before its static objects are
// destroyed: a job still running (or only not known to have ended) could
// otherwise read one as it goes.
inline void waitForAll(QThreadPool* pool)
{
    pool->waitForDone();
    ThreadHandoff::acquire(pool);
}

// Runs `job` in `pool`; then `done` (with the job's result, if it has one) on
// `context`'s thread, in a later event-loop turn than this call, unless
// `context` is destroyed first. Call on `context`'s thread.
//
// The result comes through a watcher that belongs to `context` and goes with
// it. QFuture::then(context, ...) is not used: in this Qt it reaches for the
// context from the pool's thread, and so can touch it while the context's own
// thread destroys it.
template <typename Job, typename Done>
void run(QThreadPool* pool, Job job, QObject* context, Done done)
{
    using R = std::invoke_result_t<Job>;
    // The result goes through this slot, not a future's store, so the
    // hand-off marks below cover it.
    struct Slot {
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> result;
    };
    auto slot = std::make_shared<Slot>();
    QFutureInterface<void> progress;
    progress.reportStarted();
    auto* watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, slot, done = std::move(done)]() mutable {
                         ThreadHandoff::acquire(slot.get());
                         watcher->deleteLater();
                         if (!slot->result)
                             return;
                         // `done` may destroy the context, and the watcher and this
                         // lambda with it: it runs from a local.
                         auto handler = std::move(done);
                         if constexpr (std::is_void_v<R>)
                             handler();
                         else
                             handler(std::move(*slot->result));
                     });
    watcher->setFuture(progress.future());
    start(pool, [job = std::move(job), slot, progress]() mutable {
        if constexpr (std::is_void_v<R>) {
            job();
            slot->result.emplace(true);
        } else {
            slot->result.emplace(job());
        }
        ThreadHandoff::release(slot.get());
        progress.reportFinished();
    });
}

} // namespace wisp::PoolJob
