/* Waits that no caught signal can slip past.
 *
 * A program whose handlers only set flags must test its flags and then
 * wait; a signal that lands between the two would be seen only when the
 * wait times out. So the caught signals are held back while the flags are
 * tested, and let through only inside the wait itself (ppoll), which a
 * signal pending from before ends at once.
 */

#include "platform/platform.h"

#include <cerrno>
#include <ctime>

void (*signal_window_hook)() = nullptr;

/* The one wait: the descriptors, or none, up to timeout_ms (negative: no limit), under the signal mask
 * let_through; -1 and EINTR when a signal came. */
int wait_letting_signals_through(struct pollfd* fds, nfds_t count, int timeout_ms, const sigset_t& let_through)
{
    if (signal_window_hook)
        signal_window_hook();
    struct timespec timeout = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    return ppoll(fds, count, timeout_ms < 0 ? nullptr : &timeout, &let_through);
}

/* Hold the signals back, ask whether one has already asked for something, and only if not wait; -1 and
 * EINTR when one has, or comes during the wait. */
int poll_unless_signalled(struct pollfd* fds, nfds_t count, int timeout_ms, const sigset_t& held, bool (*signalled)())
{
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &held, &before);
    int ready = -1;
    if (signalled())
        errno = EINTR;
    else
        ready = wait_letting_signals_through(fds, count, timeout_ms, before);
    int saved = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = saved;
    return ready;
}
