// Loaded first (LD_PRELOAD) into every process of a ThreadSanitizer test run
// by scripts/test; never part of the app.
//
// Qt starts a child process with clone(CLONE_VM | CLONE_VFORK): the child
// runs in the parent's memory until it execs. ThreadSanitizer's clone
// interceptor then does its after-fork bookkeeping for the child in that
// shared memory, which leaves the parent's thread blind to its own locks
// from then on, and every later access looks like a race. Here such a clone
// becomes a fork-like one (the same call without the two flags); Qt's child
// only execs, so nothing else changes.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const Clone next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
