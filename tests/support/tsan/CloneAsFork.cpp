// Linked into every test of the thread-sanitizer build, and only there.
//
// The installed Qt starts a child process (QProcess) with
// clone(CLONE_VM | CLONE_VFORK | CLONE_PIDFD): the child runs on the parent's
// memory until it executes the program. This toolchain's thread sanitizer
// intercepts clone() as if it were fork(); on shared memory its bookkeeping
// breaks ("CHECK failed ... thr->slot") and the test dies before the child has
// run. Here such a clone becomes fork(), which the sanitizer handles: the
// child runs the same function, and the parent gets the child's pidfd as it
// would have. Any other clone goes to the sanitizer as before.

#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>

#ifndef CLONE_PIDFD
#define CLONE_PIDFD 0x00001000
#endif

extern "C" int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg, ...);

namespace {

constexpr int kVfork = CLONE_VM | CLONE_VFORK;

bool startsAChildProcess(int flags)
{
    return (flags & kVfork) == kVfork && (flags & ~(kVfork | CLONE_PIDFD | CSIGNAL)) == 0
           && (flags & CSIGNAL) == SIGCHLD;
}

}  // namespace

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) noexcept
{
    va_list rest;
    va_start(rest, arg);
    pid_t* const parentTid = va_arg(rest, pid_t*);
    void* const tls = va_arg(rest, void*);
    pid_t* const childTid = va_arg(rest, pid_t*);
    va_end(rest);
    if (!startsAChildProcess(flags))
        return __interceptor_clone(fn, stack, flags, arg, parentTid, tls, childTid);

    const pid_t pid = fork();
    if (pid == 0)
        _exit(fn(arg));
    if (pid > 0 && (flags & CLONE_PIDFD) != 0) {
        const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        *reinterpret_cast<int*>(parentTid) = pidfd;
    }
    return pid;
}
