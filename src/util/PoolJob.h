#pragma once

#include "util/ThreadHandoff.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <type_traits>
#include <utility>

namespace wisp::PoolJob {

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
    auto token = std::make_shared<char>();
    ThreadHandoff::release(token.get()); // what this thread wrote before posting
    QFuture<R> future = QtConcurrent::run(pool, [job = std::move(job), token]() mutable {
        ThreadHandoff::acquire(token.get());
        if constexpr (std::is_void_v<R>) {
            job();
            ThreadHandoff::release(token.get());
        } else {
            R result = job();
            ThreadHandoff::release(token.get());
            return result;
        }
    });
    auto* watcher = new QFutureWatcher<R>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, token, done = std::move(done)]() mutable {
                         ThreadHandoff::acquire(token.get());
                         watcher->deleteLater();
                         // `done` may destroy the context, and the watcher and this
                         // lambda with it: it runs from a local.
                         auto handler = std::move(done);
                         if constexpr (std::is_void_v<R>) {
                             handler();
                         } else {
                             QFuture<R> finished = watcher->future();
                             if (!finished.isResultReadyAt(0))
                                 return;
                             handler(finished.takeResult());
                         }
                     });
    watcher->setFuture(future);
}

} // namespace wisp::PoolJob
