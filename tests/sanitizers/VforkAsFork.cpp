// Built into the test programs of the thread-sanitizer build only (see tests/CMakeLists.txt).
//
// Qt 6.4 starts a QProcess child with clone(CLONE_VM | CLONE_VFORK): the child borrows the parent's
// memory until it execs. The thread sanitizer's clone interceptor expects a child with memory of its
// own: in the child it sets its bookkeeping up as after a fork of a threaded process, which turns off
// lock tracking for the calling thread and forgets the other threads. With CLONE_VM that bookkeeping
// is the parent's, so from the first QProcess on, the thread that started it has every mutex it
// takes ignored, and two accesses under one lock are reported as a race.
//
// The sanitizer turns vfork() into fork() for the same reason; this does the same for a vfork made
// with clone(), ahead of the sanitizer's interceptor: the child gets a copy of the memory, as
// QProcess's child has where vfork is not available (it sets up its descriptors and execs, and
// reports a failure through a pipe). New threads (CLONE_THREAD) pass through untouched.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...) {
    // The optional arguments are read whether or not `flags` asks for them, as the system's own
    // clone() does: the calling convention makes an absent one a harmless unused value.
    va_list optional;
    va_start(optional, argument);
    pid_t* parentTid = va_arg(optional, pid_t*);
    void* tls = va_arg(optional, void*);
    pid_t* childTid = va_arg(optional, pid_t*);
    va_end(optional);

    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) != 0 && (flags & CLONE_THREAD) == 0) {
        flags &= ~(CLONE_VM | CLONE_VFORK);
    }
    return next(function, stack, flags, argument, parentTid, tls, childTid);
}
