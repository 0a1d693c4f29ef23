/* Signals from the BBS and the system. The handlers only set flags; the
 * output path and the key wait act on them, so no file is ever written from
 * inside a handler.
 */

#include "door/door.h"

#include <csignal>

#include "platform/platform.h"

volatile sig_atomic_t hangup_signalled = 0;      // SIGHUP: the carrier was lost
volatile sig_atomic_t terminate_signalled = 0;   // SIGTERM, SIGINT (the signal's number): end like the kick-off key

/* SIGHUP: the caller's line has gone. */
static void on_hangup(int)
{
    hangup_signalled = 1;
    signal_wake();
}

/* SIGTERM or SIGINT: the BBS or the sysop ends the visit. */
static void on_terminate(int number)
{
    terminate_signalled = number;
    signal_wake();
}

/* Install a handler; a wait that it interrupts returns at once, so the flag is seen without delay. */
static void catch_signal(int number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

/* SIGHUP, SIGTERM and SIGINT set flags and wake the waits, which then need not hold them back; a broken
 * pipe and a file-size limit show as failed writes instead. */
void install_signal_handlers()
{
    signal_wake_open();
    catch_signal(SIGHUP, on_hangup);
    catch_signal(SIGTERM, on_terminate);
    catch_signal(SIGINT, on_terminate);
    catch_signal(SIGPIPE, SIG_IGN);
    catch_signal(SIGXFSZ, SIG_IGN);
}

/* Act on a signal that has arrived: a hang-up is the lost carrier, a termination the kick-off. */
void act_on_signals()
{
    if (hangup_signalled)
        forced_exit(ExitReason::carrier_lost);
    if (terminate_signalled) {
        const char* name = terminate_signalled == SIGINT ? "SIGINT" : "SIGTERM";
        terminate_signalled = 0;
        kick_off(std::string(name) + " ended the visit.");
    }
}

/* True while a signal that ends the visit waits to be acted on: a wait must not begin then. */
bool signal_ends_visit()
{
    return hangup_signalled || terminate_signalled;
}

/* Wait on the descriptors (or none) up to timeout_ms, unless a signal that ends the visit has come or
 * comes meanwhile: -1 and EINTR then. No such signal is missed between the flags' test and the wait. */
int door_poll(struct pollfd* fds, nfds_t count, int timeout_ms)
{
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGHUP);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    return poll_unless_signalled(fds, count, timeout_ms, ending, signal_ends_visit);
}

/* Tests: no signal has come. */
void signals_reset()
{
    hangup_signalled = 0;
    terminate_signalled = 0;
}
