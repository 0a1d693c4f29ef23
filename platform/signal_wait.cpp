/* Waits that no caught signal can slip past.
 *
 * A program whose handlers only set flags must test its flags and then
 * wait; a signal that lands between the two would be seen only when the
 * wait times out. Two ways close that window. Where the handlers also wake
 * the waits (signal_wake), a wake descriptor waits among the others: a
 * signal that came after the test has made it readable, so the wait ends at
 * once, and the signal mask is never touched. Otherwise the caught signals
 * are held back while the flags are tested, and let through only inside the
 * wait itself (ppoll), which a signal pending from before ends at once.
 */

#include "platform/platform.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/eventfd.h>
#include <unistd.h>

constexpr nfds_t wake_wait_fds = 8;   // descriptors a wait may bring along the wake descriptor

void (*signal_window_hook)() = nullptr;

static int wake_fd = -1;   // an eventfd that signal_wake makes readable; -1: the waits hold the signals back

/* The one wait: the descriptors, or none, up to timeout_ms (negative: no limit), under the signal mask
 * let_through; -1 and EINTR when a signal came. */
int wait_letting_signals_through(struct pollfd* fds, nfds_t count, int timeout_ms, const sigset_t& let_through)
{
    if (signal_window_hook)
        signal_window_hook();
    struct timespec timeout = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    return ppoll(fds, count, timeout_ms < 0 ? nullptr : &timeout, &let_through);
}

/* The wake descriptor, made once; false when none can be had (the waits then hold the signals back). */
bool signal_wake_open()
{
    if (wake_fd < 0)
        wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return wake_fd >= 0;
}

/* From a handler: the wait under way, or the next one, ends at once. Safe in a signal handler. */
void signal_wake()
{
    if (wake_fd < 0)
        return;
    int saved = errno;
    uint64_t one = 1;
    ssize_t written = write(wake_fd, &one, sizeof one);
    static_cast<void>(written);   // a counter that cannot take more is readable already
    errno = saved;
}

/* Tests: no wake descriptor; the waits hold the signals back again. */
void signal_wake_reset()
{
    if (wake_fd >= 0)
        close(wake_fd);
    wake_fd = -1;
}

/* Take the wakes that signals have left; one read empties the counter. */
static void take_wakes()
{
    uint64_t wakes;
    ssize_t taken = read(wake_fd, &wakes, sizeof wakes);
    static_cast<void>(taken);   // nothing to take is as good as taking it
}

/* The wait with the wake descriptor among the others, the mask left as it is: -1 and EINTR when a signal
 * has asked for something. A wake left by a signal that has been acted on already is taken and ends the
 * wait early, as a time-out would. */
static int poll_with_wake(struct pollfd* fds, nfds_t count, int timeout_ms, bool (*signalled)())
{
    struct pollfd all[wake_wait_fds + 1];
    for (nfds_t i = 0; i < count; i++)
        all[i] = fds[i];
    all[count] = {wake_fd, POLLIN, 0};
    if (signal_window_hook)
        signal_window_hook();
    int ready = poll(all, count + 1, timeout_ms);
    int saved = errno;
    for (nfds_t i = 0; i < count; i++)
        fds[i].revents = all[i].revents;
    if (ready < 0 || all[count].revents)
        take_wakes();
    if (ready > 0 && all[count].revents)
        ready--;
    if (signalled()) {
        errno = EINTR;
        return -1;
    }
    errno = saved;
    return ready;
}

/* Ask whether a signal has already asked for something, and only if not wait: with the wake descriptor,
 * or with the signals held back; -1 and EINTR when one has, or comes during the wait. */
int poll_unless_signalled(struct pollfd* fds, nfds_t count, int timeout_ms, const sigset_t& held, bool (*signalled)())
{
    if (wake_fd >= 0 && count <= wake_wait_fds) {
        if (!signalled())
            return poll_with_wake(fds, count, timeout_ms, signalled);
        errno = EINTR;
        return -1;
    }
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
