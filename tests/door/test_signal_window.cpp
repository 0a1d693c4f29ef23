// A SIGTERM or SIGHUP that lands between the key wait's look at the signal
// flags and its block in poll() ends the visit at once, not when the block
// times out a second later.

#include <gtest/gtest.h>

#include <csignal>

#include "platform/platform.h"
#include "tests/door/door_fixture.h"

namespace {

int window_signal = 0;             // the signal the hook sends, once
bool held_in_the_window = false;   // it was held back when the window began

/* The signal lands in the window between the flags' test and the wait. */
void signal_in_the_window()
{
    signal_window_hook = nullptr;
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    held_in_the_window = sigismember(&mask, window_signal) == 1;
    raise(window_signal);
}

/* The program's handlers given back, so that the next test in this process dies of a signal as usual. */
void default_handlers()
{
    signal(SIGHUP, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
}

TEST(SignalWindow, ASignalBetweenTheFlagTestAndTheKeyWaitEndsTheVisitAtOnce)
{
    for (int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(number);
        DoorWorld world = door_world();
        Pty pty = open_pty();
        ASSERT_TRUE(line_open_device(pty.slave));
        install_signal_handlers();
        window_signal = number;
        signal_window_hook = signal_in_the_window;
        int64_t start = monotonic_ms();
        EXPECT_THROW(get_key(), ProgramEnded);
        int64_t took = monotonic_ms() - start;
        signal_window_hook = nullptr;
        default_handlers();
        EXPECT_LT(took, 500) << "the key wait blocked on after the signal, until its second was up";
        EXPECT_FALSE(held_in_the_window) << "the key wait held the signals back, two system calls a wait";
        line_close();
        close(pty.master);
    }
}

TEST(SignalWindow, AWaitBegunAfterEitherSignalCameReturnsAtOnce)
{
    struct Case {
        volatile sig_atomic_t* flag;
        int value;
    } cases[] = {{&hangup_signalled, 1}, {&terminate_signalled, SIGTERM}};
    for (const Case& c : cases) {
        harness_reset();
        *c.flag = c.value;
        int64_t start = monotonic_ms();
        EXPECT_EQ(door_poll(nullptr, 0, 5000), -1);
        EXPECT_LT(monotonic_ms() - start, 1000);
        signals_reset();
    }
}

}   // namespace
