// A caller who stops taking bytes: output waits for room, and every end of
// the visit still comes, saves the record as it does, writes the drop file
// back and gives its farewell up after two seconds. The memory line takes a
// set number of bytes and then stays full; its waits move the fake clock.

#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "tests/door/door_fixture.h"
#include "tests/support/harness.h"

namespace {

const std::string f10("\0\x44", 2);
const int farewell_ms = 2000;

// Digits counting up, so the bytes the caller took show how far the text went.
std::string counting(size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; i++)
        text += static_cast<char>('0' + i % 10);
    return text;
}

bool sysop_saw_line = false;   // the console showed the end's line when the chain began

// A remote visit whose end writes the record and the drop file back, as door_start arranges; the hook
// added after the door's notes what the console shows before door_shutdown clears it.
DoorWorld visit_with_its_end(const std::string& console_line)
{
    static std::string line;
    line = console_line;
    DoorWorld world = door_world();
    door_state.drop_file_read = true;
    add_exit_hook(door_shutdown);
    add_exit_hook([] { sysop_saw_line = harness_console().find(line) != std::string::npos; });
    load_player_record();
    return world;
}

struct StalledEnd {
    const char* name;
    void (*arrange)();          // what brings the end while the text waits for room
    const char* console_line;   // the sysop's line of a forced exit; empty for the kick-off
    uint8_t online;             // the on-line flags the record is saved with
    int64_t earliest_ms;        // the fake time from the text's start to the end, at least and at most
    int64_t latest_ms;
};

const StalledEnd stalled_ends[] = {
    {"F10", [] { harness_local_keys("a" + f10 + "b"); }, "", 1, 0, 1000 + farewell_ms},
    {"keyboard time-out", [] { timer_start(door_state.inactivity_timer, 30); }, "Keyboard Timeout!", 0, 30000,
     30000 + farewell_ms + 100},
    {"time limit", [] { timer_start(door_state.time_limit_timer, 30); }, "(*** Time limit exceeded ***)", 0, 30000,
     30000 + farewell_ms + 100},
};

TEST(StalledCaller, EachEndComesWhileOutputWaitsForRoomAndSavesAsItDoes)
{
    const size_t taken = 100;
    const std::string text = counting(5000);
    for (const StalledEnd& end : stalled_ends) {
        DoorWorld world = visit_with_its_end(end.console_line);
        end.arrange();
        line_memory_take_only(taken);
        int64_t start = clock_fake_ms();
        EXPECT_THROW(write_text(text), ProgramEnded) << end.name;
        int64_t took = clock_fake_ms() - start;
        EXPECT_GE(took, end.earliest_ms) << end.name;
        EXPECT_LE(took, end.latest_ms) << end.name;
        EXPECT_EQ(harness_output(), text.substr(0, taken)) << end.name << ": no more than the caller took";
        PlayerRecord saved = stored_record(world, 1);
        EXPECT_EQ(saved.online, end.online) << end.name;
        EXPECT_EQ(saved.exit_clear_flag, end.online) << end.name;
        EXPECT_EQ(saved.gold, 2000) << end.name;
        EXPECT_TRUE(file_exists(world.host + "INFO.1")) << end.name << ": the drop file is written back";
        EXPECT_TRUE(sysop_saw_line) << end.name << ": " << end.console_line;
    }
}

TEST(StalledCaller, AKickOffsFarewellThatTheLineCannotTakeIsGivenUpAfterTwoSeconds)
{
    // The buffer holds what the caller never took; the termination's farewell finds it full.
    for (const char* how : {"termination", "F10 in a key wait"}) {
        DoorWorld world = visit_with_its_end("Returning TO BBS, please stAND-by....");
        line_memory_take_only(0);
        write_text(counting(2070));
        int64_t start = clock_fake_ms();
        if (std::string(how) == "termination")
            terminate_signalled = 1;
        else
            harness_local_keys(f10);
        try {
            if (std::string(how) == "termination")
                write_text("more");
            else
                get_key();
            ADD_FAILURE() << how << ": the visit goes on";
        } catch (const ProgramEnded& ended) {
            EXPECT_EQ(ended.exit_code, 0) << how;
        }
        int64_t took = clock_fake_ms() - start;
        EXPECT_GE(took, farewell_ms - 100) << how << ": the farewell is offered for two seconds";
        EXPECT_LE(took, farewell_ms + 100) << how;
        EXPECT_EQ(harness_output(), "") << how;
        EXPECT_EQ(stored_record(world, 1).online, 1) << how << ": saved as the kick-off saves it";
        EXPECT_TRUE(file_exists(world.host + "INFO.1")) << how;
        EXPECT_TRUE(sysop_saw_line) << how << ": the console shows the farewell all the same";
    }
}

// Fill the line until the pseudo-terminal takes nothing more, also once the kernel has moved what it
// holds on towards the unread side.
void fill_line()
{
    do {
        while (line_put('x')) {
        }
        line_wait_room(100);
    } while (line_put('x'));
}

TEST(StalledCaller, KeysTypedWhileOutputWaitsAreKeptInOrderForTheKeyWaits)
{
    harness_reset();
    Pty pty = open_pty();
    ASSERT_TRUE(line_open_device(pty.slave));
    fill_line();
    for (const char* keys : {"ab", "cd"}) {
        ASSERT_EQ(write(pty.master, keys, 2), 2);
        int64_t start = monotonic_ms();
        line_wait_room(5000);
        EXPECT_LT(monotonic_ms() - start, 1000) << "the caller's keys end the wait";
    }
    int64_t start = monotonic_ms();
    line_wait_room(200);
    EXPECT_GE(monotonic_ms() - start, 150) << "with nothing coming, the wait blocks";
    std::string got;
    for (int c = line_get(); c >= 0; c = line_get())
        got += static_cast<char>(c);
    EXPECT_EQ(got, "abcd");
    EXPECT_FALSE(line_put('y')) << "the output still waits";
    drain(pty);
    line_wait_room(1000);
    EXPECT_TRUE(line_put('y')) << "room again once the caller reads";
    line_close();
    close(pty.master);
}

}   // namespace
