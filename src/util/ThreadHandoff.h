#pragma once

// Marks a hand-off of data from one thread to another that goes through Qt's
// own queues (the thread pool's, a future's, the event loop's). Qt's library
// orders such a hand-off with locks ThreadSanitizer cannot see, so in a
// ThreadSanitizer build these calls tell it; elsewhere they are nothing.
// A thread calls release(token) once it has written what it hands over; the
// receiving thread calls acquire(token) with the same token before reading.

#if defined(__SANITIZE_THREAD__)
#define WISP_THREAD_HANDOFF_ANNOTATED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WISP_THREAD_HANDOFF_ANNOTATED 1
#endif
#endif

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <memory>
#include <utility>

#ifdef WISP_THREAD_HANDOFF_ANNOTATED
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

namespace wisp::ThreadHandoff {

inline void release([[maybe_unused]] const void* token)
{
#ifdef WISP_THREAD_HANDOFF_ANNOTATED
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void acquire([[maybe_unused]] const void* token)
{
#ifdef WISP_THREAD_HANDOFF_ANNOTATED
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// Runs `task` on `context`'s thread, in a later turn of its event loop,
// unless `context` is destroyed first. Callable from any thread, as
// QMetaObject::invokeMethod; `context` must stay alive during this call, so
// from a worker thread pass an object that outlives the worker (the
// application) and check narrower guards inside `task`, on that thread.
//
// Everything this thread wrote before the call is seen by `task`. Qt copies
// the posted callable into an object of its own queue here and reads it on
// the other thread under its own locks, which a ThreadSanitizer build cannot
// see: that copy is left out of its bookkeeping, and the callable's contents
// are handed over with release/acquire.
template <typename Task>
void post(QObject* context, Task task)
{
    auto box = std::make_shared<Task>(std::move(task));
    release(box.get());
#ifdef WISP_THREAD_HANDOFF_ANNOTATED
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
#endif
    QMetaObject::invokeMethod(
        context,
        [box = std::move(box)] {
            acquire(box.get());
            (*box)();
        },
        Qt::QueuedConnection);
#ifdef WISP_THREAD_HANDOFF_ANNOTATED
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
#endif
}

// The calling thread and `there`'s thread meet: what either did before this
// call is ordered before what either does after it. For an object handed to a
// library thread that reads it later (a receiver given to QtDBus, which its
// connection thread reads as signals arrive and as the connection closes),
// called once the library holds it. Blocks for a turn of `there`'s event
// loop in a ThreadSanitizer build; elsewhere it is nothing.
inline void meet([[maybe_unused]] QObject* there)
{
#ifdef WISP_THREAD_HANDOFF_ANNOTATED
    if (!there || there->thread() == QThread::currentThread() || !there->thread()->isRunning())
        return;
    int token = 0;
    release(&token);
    // Qt's copy of the callable is read on the other thread after a hand-over
    // of its own; only the token orders the two threads.
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    QMetaObject::invokeMethod(
        there,
        [&token] {
            acquire(&token);
            release(&token);
        },
        Qt::BlockingQueuedConnection);
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    acquire(&token);
#endif
}

} // namespace wisp::ThreadHandoff
