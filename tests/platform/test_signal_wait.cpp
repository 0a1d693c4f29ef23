// The wait that no caught signal slips past: a signal that lands after the
// flags were tested and before the wait began still ends the wait at once.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>

#include "platform/platform.h"
#include "tests/support/entry_points.h"

namespace {

volatile sig_atomic_t signal_came = 0;

void on_signal(int)
{
    signal_came = 1;
}

/* A handler that also wakes the waits, as the door's do. */
void on_signal_waking(int)
{
    signal_came = 1;
    signal_wake();
}

bool came_already()
{
    return signal_came != 0;
}

int hook_calls = 0;
bool held_in_the_window = false;   // SIGUSR1 was held back when the window began

/* The signal lands in the window: the flag was tested and found clear, the wait has not begun. */
void signal_in_the_window()
{
    hook_calls++;
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    held_in_the_window = sigismember(&mask, SIGUSR1) == 1;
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
        signal_wake_reset();
    }

    /* From here on the handler wakes the waits, through the wake descriptor. */
    void wake_the_waits()
    {
        ASSERT_TRUE(signal_wake_open());
        struct sigaction action = {};
        action.sa_handler = on_signal_waking;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, nullptr);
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

TEST_F(SignalWait, ASignalInTheWindowEndsTheWaitAtOnceEitherWay)
{
    // Held back while the flag is tested, or let come and woken by: the wait ends at once both ways, and
    // only the first way touches the signal mask.
    for (bool waking : {false, true}) {
        SCOPED_TRACE(waking ? "woken" : "held back");
        if (waking)
            wake_the_waits();
        signal_came = 0;
        signal_window_hook = signal_in_the_window;
        int64_t start = now_ms();
        int ready = poll_unless_signalled(nullptr, 0, 10000, held, came_already);
        int error = errno;
        EXPECT_EQ(ready, -1);
        EXPECT_EQ(error, EINTR);
        EXPECT_EQ(signal_came, 1);
        EXPECT_LT(now_ms() - start, 2000) << "the wait of ten seconds ran on after the signal";
        EXPECT_EQ(held_in_the_window, !waking);
    }
}

TEST_F(SignalWait, AWakeLeftByASignalAlreadyActedOnIsNoSignal)
{
    // The flag was acted on and cleared, its wake is still there: the wait after it ends early, as a
    // time-out would, and takes the wake with it, so the next one takes its whole time.
    wake_the_waits();
    raise(SIGUSR1);
    signal_came = 0;
    int64_t start = now_ms();
    EXPECT_EQ(poll_unless_signalled(nullptr, 0, 10000, held, came_already), 0);
    EXPECT_LT(now_ms() - start, 2000);
    start = now_ms();
    EXPECT_EQ(poll_unless_signalled(nullptr, 0, 100, held, came_already), 0);
    EXPECT_GE(now_ms() - start, 90);
}

TEST_F(SignalWait, TheWakeLeavesTheDescriptorsAnswersAsTheyWere)
{
    // A descriptor that is ready is reported as without the wake, and the wake's own entry is no answer.
    wake_the_waits();
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
    struct pollfd fds[2] = {{pipe_fds[0], POLLIN, 0}, {pipe_fds[1], POLLOUT, 0}};
    EXPECT_EQ(poll_unless_signalled(fds, 2, 1000, held, came_already), 2);
    EXPECT_TRUE(fds[0].revents & POLLIN);
    EXPECT_TRUE(fds[1].revents & POLLOUT);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

}   // namespace
