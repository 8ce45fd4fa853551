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

#ifdef WISP_THREAD_HANDOFF_ANNOTATED
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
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

} // namespace wisp::ThreadHandoff
