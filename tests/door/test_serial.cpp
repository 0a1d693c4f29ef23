// The caller's serial line taken over and given back: a pseudo-terminal set
// up as a BBS might leave a serial line, and a line that is no terminal.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

#include "door/door.h"

namespace {

// The slave end stands for the caller's line, and bbs holds its settings before the take-over, for
// the tests to compare with. The master stays open until TearDown.
class LineTakeOver : public ::testing::Test {
  protected:
    int master = -1;
    int slave = -1;
    struct termios bbs;

    void SetUp() override
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // The slave can be opened only after grantpt and unlockpt have both succeeded.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        tcgetattr(slave, &bbs);
        // PARENB with PARODD clear means even parity. HUPCL is switched on so that the tests can
        // see the take-over clear it.
        bbs.c_cflag = (bbs.c_cflag & ~(CSIZE | PARODD)) | CS7 | PARENB | HUPCL;
        cfsetispeed(&bbs, B19200);
        cfsetospeed(&bbs, B19200);
        tcsetattr(slave, TCSANOW, &bbs);
        // tcsetattr may succeed having made only some of the changes, so the settings are read
        // back and bbs holds what the terminal really kept.
        tcgetattr(slave, &bbs);
    }

    void TearDown() override
    {
        close(slave);
        close(master);
    }

    struct termios now()
    {
        struct termios t;
        tcgetattr(slave, &t);
        return t;
    }
};

TEST_F(LineTakeOver, TheLineGoesRawKeepingItsFormatAndNeverHangsUp)
{
    LineSettings settings;
    ASSERT_TRUE(serial_take_over(slave, settings));
    // A pseudo-terminal keeps the speed but not every format bit; the settings read are what it kept.
    EXPECT_EQ(settings.speed, 19200);
    // The expected format is worked out from bbs, since a fixed 7 and E would fail where the
    // pseudo-terminal drops those bits.
    EXPECT_EQ(settings.parity, (bbs.c_cflag & PARENB) ? 'E' : 'N');
    EXPECT_EQ(settings.data_bits, (bbs.c_cflag & CSIZE) == CS7 ? 7 : 8);
    EXPECT_EQ(settings.stop_bits, 1);
    struct termios raw = now();
    // A group passes only if every flag in it is clear. Left on, these would hold input back until
    // a line end, echo it, turn Ctrl-C into a signal, change CR to LF, or take Ctrl-S and Ctrl-Q
    // as flow control.
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_FALSE(raw.c_cflag & HUPCL);
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), bbs.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB));
    EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B19200));
}

TEST_F(LineTakeOver, RestoringGivesBackSettingsAndFlagsWithHupclStillClear)
{
    int flags = fcntl(slave, F_GETFL);
    LineSettings settings;
    ASSERT_TRUE(serial_take_over(slave, settings));
    // The test changes the descriptor's flags itself, so serial_restore has something to undo
    // whatever the take-over did to them.
    fcntl(slave, F_SETFL, flags | O_NONBLOCK);
    serial_restore(slave);
    struct termios back = now();
    EXPECT_EQ(back.c_lflag, bbs.c_lflag);
    EXPECT_EQ(back.c_iflag, bbs.c_iflag);
    EXPECT_EQ(back.c_oflag, bbs.c_oflag);
    // HUPCL is the one setting not given back: with it set, the last close of a serial line drops
    // the modem lines and hangs up the caller.
    EXPECT_EQ(back.c_cflag, bbs.c_cflag & ~static_cast<tcflag_t>(HUPCL));
    EXPECT_EQ(fcntl(slave, F_GETFL), flags);
}

TEST_F(LineTakeOver, APseudoTerminalAlwaysHasCarrierAndNoModemControlWhateverCLOCALSays)
{
    // Its modem lines cannot be read: the waits never ask for DCD, with CLOCAL set or clear.
    EXPECT_TRUE(serial_carrier(slave));
    for (bool clocal : {false, true}) {
        struct termios t = now();
        // Only CLOCAL changes between the two passes; the other settings are read afresh and put
        // back as they were.
        t.c_cflag = clocal ? (t.c_cflag | CLOCAL) : (t.c_cflag & ~static_cast<tcflag_t>(CLOCAL));
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
        EXPECT_FALSE(serial_modem_control(slave)) << "CLOCAL " << clocal;
    }
}

TEST_F(LineTakeOver, ALineThatIsNoTerminalIsUsedAsItIs)
{
    // A pipe has no terminal settings, so taking it over must still succeed, report speed 0, and
    // leave the descriptor's flags unchanged after the restore.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    int flags = fcntl(pipe_ends[0], F_GETFL);
    LineSettings settings;
    EXPECT_TRUE(serial_take_over(pipe_ends[0], settings));
    EXPECT_EQ(settings.speed, 0);
    EXPECT_TRUE(serial_carrier(pipe_ends[0]));
    EXPECT_FALSE(serial_modem_control(pipe_ends[0]));
    serial_restore(pipe_ends[0]);
    EXPECT_EQ(fcntl(pipe_ends[0], F_GETFL), flags);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

}   // namespace
