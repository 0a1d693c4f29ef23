// The wait that no caught signal slips past: a signal that lands after the
// flags were tested and before the wait began still ends the wait at once.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/platform.h"

namespace {

volatile sig_atomic_t signal_came = 0;

void on_signal(int)
{
    signal_came = 1;
}

bool came_already()
{
    return signal_came != 0;
}

int hook_calls = 0;

/* The signal lands in the window: the flag was tested and found clear, the wait has not begun. */
void signal_in_the_window()
{
    hook_calls++;
    raise(SIGUSR1);
}

int64_t now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// SIGUSR1 caught by a handler that only sets a flag, as the door's handlers do.
class SignalWait : public ::testing::Test {
  protected:
    void SetUp() override
    {
        signal_came = 0;
        hook_calls = 0;
        struct sigaction action = {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &saved);
        sigemptyset(&held);
        sigaddset(&held, SIGUSR1);
    }
    void TearDown() override
    {
        signal_window_hook = nullptr;
        sigaction(SIGUSR1, &saved, nullptr);
    }

    struct sigaction saved = {};
    sigset_t held;
};

TEST_F(SignalWait, ASignalBetweenTheFlagTestAndTheWaitEndsTheWaitAtOnce)
{
    signal_window_hook = signal_in_the_window;
    int64_t start = now_ms();
    int ready = poll_unless_signalled(nullptr, 0, 10000, held, came_already);
    int error = errno;
    int64_t took = now_ms() - start;
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(ready, -1);
    EXPECT_EQ(error, EINTR);
    EXPECT_EQ(signal_came, 1);
    EXPECT_LT(took, 2000) << "the wait of ten seconds ran on after the signal";
}

TEST_F(SignalWait, AFlagAlreadySetMeansNoWaitAtAll)
{
    signal_came = 1;
    signal_window_hook = signal_in_the_window;
    int ready = poll_unless_signalled(nullptr, 0, 10000, held, came_already);
    EXPECT_EQ(ready, -1);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(hook_calls, 0) << "the wait began though the flag was set";
}

TEST_F(SignalWait, WithoutASignalTheWaitTakesItsTimeAndTheMaskIsGivenBack)
{
    sigset_t before, after;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    int64_t start = now_ms();
    EXPECT_EQ(poll_unless_signalled(nullptr, 0, 100, held, came_already), 0);
    EXPECT_GE(now_ms() - start, 90);
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGUSR1), sigismember(&before, SIGUSR1));
}

}   // namespace
