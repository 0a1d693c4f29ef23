// Text sent in runs against the same text sent one character at a time:
// the caller's bytes, the console screen, the status line and its counts,
// and where a limit found mid-text stops the text.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/door.h"
#include "tests/door/door_fixture.h"
#include "tests/support/harness.h"

namespace {

// What one way of sending left behind.
struct Outcome {
    std::string sent;
    ConsoleScreen screen;
    uint16_t poll_count;
    uint16_t clock_delay;
    std::string clock_text;
    bool ended;
};

void expect_same_screen(const ConsoleScreen& runs, const ConsoleScreen& single, const std::string& label)
{
    for (int row = 0; row < 25; row++) {
        EXPECT_EQ(0, std::memcmp(runs.chars[row], single.chars[row], 80)) << label << ", characters of row " << row + 1;
        EXPECT_EQ(0, std::memcmp(runs.attrs[row], single.attrs[row], 80)) << label << ", attributes of row " << row + 1;
    }
    EXPECT_EQ(runs.cursor_x, single.cursor_x) << label;
    EXPECT_EQ(runs.cursor_y, single.cursor_y) << label;
    EXPECT_EQ(runs.window_left, single.window_left) << label;
    EXPECT_EQ(runs.window_top, single.window_top) << label;
    EXPECT_EQ(runs.window_right, single.window_right) << label;
    EXPECT_EQ(runs.window_bottom, single.window_bottom) << label;
    EXPECT_EQ(runs.attribute, single.attribute) << label;
}

void expect_same(const Outcome& runs, const Outcome& single, const std::string& label)
{
    EXPECT_EQ(runs.sent, single.sent) << label;
    expect_same_screen(runs.screen, single.screen, label);
    EXPECT_EQ(runs.poll_count, single.poll_count) << label;
    EXPECT_EQ(runs.clock_delay, single.clock_delay) << label;
    EXPECT_EQ(runs.clock_text, single.clock_text) << label;
    EXPECT_EQ(runs.ended, single.ended) << label;
}

// A piece of a text: plain characters, a colour code when colour is 1 to 15, or a move to column.
struct Piece {
    std::string plain;
    int colour = -1;
    int column = -1;
};

const char colour_code_characters[] = "?1234567890!@#$%";   // by colour; black has no code

std::string coded_text(const std::vector<Piece>& pieces)
{
    std::string text;
    for (const Piece& piece : pieces) {
        if (piece.colour >= 0)
            text += std::string("`") + colour_code_characters[piece.colour];
        else if (piece.column >= 0)
            text += "`*" + std::string(piece.column < 10 ? " " : "") + std::to_string(piece.column);
        else
            text += piece.plain;
    }
    return text;
}

// The text as the output sent it before runs: each character through send_char under one clock reading.
void send_one_by_one(const std::vector<Piece>& pieces)
{
    clock_freeze();
    for (const Piece& piece : pieces) {
        if (piece.colour >= 0)
            set_colour(piece.colour);
        if (piece.column >= 0)
            goto_xy(piece.column, screen_row());
        for (char c : piece.plain)
            send_char(static_cast<uint8_t>(c));
    }
    clock_thaw();
}

// The visit each way of sending starts from.
struct Start {
    bool remote = true;
    int graphics = 3;
    uint16_t poll_count = 5;
    uint16_t clock_delay = 0;
    int window[4] = {1, 1, 80, 24};
    int cursor[2] = {1, 1};
    size_t caller_takes = SIZE_MAX;   // bytes the caller takes before the line stays full
    int seconds_left = 3600;
    int idle_seconds_left = 180;   // before the keyboard time-out
    bool clock_shown = false;      // the clock has been drawn before the text
    int clock_moves_ms = 0;        // then the time goes on by so much
    bool hang_up = false;          // a SIGHUP has come in before the text
    bool terminate = false;        // a SIGTERM has
    bool f10 = false;              // the sysop has pressed F10, which only a wait for room takes out of turn
    bool unseen = false;           // no console will show the screen: only its cursor is kept
};

void begin(const Start& start)
{
    door_world(start.remote);
    drop_info.graphics = static_cast<uint8_t>(start.graphics);
    door_state.ansi_colour = start.graphics == 3;
    screen_set_window(start.window[0], start.window[1], start.window[2], start.window[3]);
    console_screen.cursor_x = start.cursor[0];
    console_screen.cursor_y = start.cursor[1];
    door_state.poll_count = start.poll_count;
    door_state.clock_delay = start.clock_delay;
    timer_start(door_state.time_limit_timer, start.seconds_left);
    timer_start(door_state.inactivity_timer, start.idle_seconds_left);
    if (start.clock_shown) {
        door_state.clock_delay = 0;
        status_clock();
        EXPECT_FALSE(door_state.clock_text.empty());
        door_state.clock_delay = start.clock_delay;
    }
    clock_advance_ms(start.clock_moves_ms);
    hangup_signalled = start.hang_up;
    terminate_signalled = start.terminate;
    line_memory_take_only(start.caller_takes);
    if (start.f10)
        harness_local_keys(std::string("\0\x44", 2));
    if (start.unseen)
        screen_stop_keeping_cells();
}

Outcome finish(bool ended)
{
    line_memory_take_only(SIZE_MAX);
    return {harness_output(),       console_screen,        door_state.poll_count,
            door_state.clock_delay, door_state.clock_text, ended};
}

// Send the pieces either way from the same start, as a text or as a line (CR LF after it, no page
// pause); the program's end counts as an outcome.
Outcome send_either_way(const Start& start, std::vector<Piece> pieces, bool in_runs, bool as_line = false)
{
    begin(start);
    door_state.page_pause = false;
    try {
        if (in_runs && as_line)
            write_line(coded_text(pieces));
        else if (in_runs)
            write_text(coded_text(pieces));
        if (!in_runs && as_line)
            pieces.push_back({"\r\n"});
        if (!in_runs)
            send_one_by_one(pieces);
    } catch (const ProgramEnded&) {
        return finish(true);
    }
    return finish(false);
}

std::string repeated(const std::string& part, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; i++)
        text += part;
    return text;
}

// Digits counting up, so a screen shows how far a text went.
std::string counting(size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; i++)
        text += static_cast<char>('0' + i % 10);
    return text;
}

// A text that changes colour every few characters, for as long as asked.
std::vector<Piece> many_colours(int changes)
{
    std::vector<Piece> pieces;
    for (int i = 0; i < changes; i++) {
        pieces.push_back({"", 1 + i % 15});
        pieces.push_back({counting(static_cast<size_t>(i % 7))});
    }
    return pieces;
}

const std::vector<std::vector<Piece>> texts = {
    {{"You swim past a coral reef."}},
    {{"", 2}, {"You swim past a "}, {"", 11}, {"coral reef"}, {"", 2}, {" where fish dart.\r\n"}},
    {{repeated("The tide runs out. ", 12)}},
    {{"tab\there\bbell\a, feed\x0c, esc \x1b[1;33mlit\x1b[0m\x1b[5Cgap\x1b[2;3Hat\x1b[Kcut\x1b[31"}},
    {{"half \x1b["}, {"", 4}, {"1;31m done \x1b[99z \x1b[123456m \x1b[1;2;3;4;5;6m \x1b\x1b[s\x1b[u"}},
    {{counting(2500)}},
    {{counting(90) + "\r\n" + counting(200) + "\n\n\r" + counting(7)}},
    {{std::string("\0\x01\x7f\xff\xdb\xb0 high and low", 20)}},
    many_colours(400),
    {{"", 4},
     {"", -1, 40},
     {"at forty"},
     {"", -1, 5},
     {"", 12},
     {"back at five\r\n"},
     {"", -1, 78},
     {"wraps past the edge"}},
    {{repeated("ab`zc", 600)}},
    {{"", 14}, {"17"}, {"", 13}, {" Mermaid "}, {"", 2}, {"Coral Blue"}, {"", 12}, {"   On"}},
    {{"a lone backtick at the end`"}},
};

const Start starts[] = {
    {},
    {.remote = false},
    {.graphics = 1},
    {.remote = false, .graphics = 1},
    {.poll_count = 0},
    {.poll_count = 998},
    {.poll_count = 1000, .clock_delay = 4},
    {.clock_delay = 10},
    {.window = {10, 5, 30, 12}, .cursor = {25, 11}},
    {.poll_count = 995, .window = {10, 5, 30, 12}, .cursor = {28, 12}},
    {.window = {1, 1, 80, 25}, .cursor = {80, 25}},
    {.cursor = {80, 24}},
    {.window = {40, 3, 41, 6}, .cursor = {79, 2}},
    {.caller_takes = 0},
    {.caller_takes = 500, .seconds_left = 1},
    {.caller_takes = 300, .idle_seconds_left = 5},
    {.caller_takes = 300, .f10 = true},
    {.clock_delay = 4, .clock_shown = true},
    {.clock_delay = 4, .clock_shown = true, .clock_moves_ms = 1000},
    {.poll_count = 999, .clock_shown = true, .clock_moves_ms = 60000},
    {.seconds_left = 0, .clock_moves_ms = 200},
    {.idle_seconds_left = 0, .clock_moves_ms = 200},
    {.remote = false, .idle_seconds_left = 0, .clock_moves_ms = 200},
    {.hang_up = true},
    {.remote = false, .terminate = true},
    {.terminate = true},
    {.unseen = true},
    {.graphics = 1, .unseen = true},
    {.poll_count = 995, .unseen = true},
    {.poll_count = 1000, .clock_delay = 4, .unseen = true},
    {.window = {10, 5, 30, 12}, .cursor = {28, 12}, .unseen = true},
    {.window = {40, 3, 41, 6}, .cursor = {79, 2}, .unseen = true},
    {.caller_takes = 300, .unseen = true},
    {.caller_takes = 500, .seconds_left = 1, .unseen = true},
};

TEST(SendRuns, TextsGiveTheSameBytesScreenAndStatusAsOneCharacterAtATime)
{
    for (size_t t = 0; t < texts.size(); t++) {
        for (size_t s = 0; s < std::size(starts); s++) {
            std::string label = "text " + std::to_string(t) + ", start " + std::to_string(s);
            Outcome single = send_either_way(starts[s], texts[t], false);
            Outcome runs = send_either_way(starts[s], texts[t], true);
            expect_same(runs, single, label);
        }
    }
}

TEST(SendRuns, LinesGiveTheSameBytesScreenAndStatusAsOneCharacterAtATime)
{
    for (size_t t = 0; t < texts.size(); t++) {
        if (coded_text(texts[t]).size() > 253)
            continue;   // longer lines lose their line end, as the join's own test shows
        for (size_t s = 0; s < std::size(starts); s++) {
            std::string label = "line " + std::to_string(t) + ", start " + std::to_string(s);
            expect_same(send_either_way(starts[s], texts[t], true, true),
                        send_either_way(starts[s], texts[t], false, true), label);
        }
    }
}

TEST(SendRuns, TheStatusLineIsDrawnWhenThePassCountComesToOne)
{
    Start start;
    start.poll_count = 990;
    begin(start);
    write_text(counting(10));
    write_text("a");
    EXPECT_EQ(door_state.poll_count, 0);
    EXPECT_EQ(console_screen.attrs[24][0], 7) << "the status line waits for the count";
    write_text("bc");
    EXPECT_EQ(console_screen.attrs[24][0], 0x5F);
    EXPECT_EQ(door_state.poll_count, 2);
}

TEST(SendRuns, ATimeLimitFoundWhileTheLineWaitsStopsTheTextBeforeThatCharacter)
{
    const size_t transmit_buffer = 2078;
    const size_t taken = 300;
    Start start;
    start.caller_takes = taken;
    start.seconds_left = 2;
    std::vector<Piece> text = {{"", 3}, {counting(2000)}, {"", 14}, {counting(1000)}};
    for (bool in_runs : {false, true}) {
        Outcome outcome = send_either_way(start, text, in_runs);
        EXPECT_TRUE(outcome.ended);
        std::string plain = harness_plain(outcome.sent);
        std::string expected = counting(2000) + counting(1000);
        EXPECT_EQ(outcome.sent.size(), transmit_buffer + taken) << "in runs: " << in_runs;
        EXPECT_EQ(plain, expected.substr(0, plain.size())) << "in runs: " << in_runs;
        EXPECT_TRUE(contains(harness_console(), "(*** Time limit exceeded ***)"));
    }
    expect_same(send_either_way(start, text, true), send_either_way(start, text, false), "time limit");
}

TEST(SendRuns, ABacktickSentAloneBetweenRunsUsesUpOneOfTheQuietCharacters)
{
    // The stray backtick goes through send_char between two runs; if the run after it did not
    // know, the status line would come round one character late.
    Start start;
    start.poll_count = 990;
    std::vector<Piece> text = {{"ab`zcdefghijklmnop"}};
    Outcome single = send_either_way(start, text, false);
    Outcome runs = send_either_way(start, text, true);
    EXPECT_EQ(single.poll_count, 7);
    EXPECT_EQ(single.screen.attrs[24][0], 0x5F);
    expect_same(runs, single, "stray backtick");
}

TEST(SendRuns, AKickOffFoundWhileAColourGoesOutIsShownOnTheConsoleToo)
{
    const std::string farewell = "Returning TO BBS, please stAND-by....";
    for (bool in_text : {false, true}) {
        begin(Start{});
        terminate_signalled = 1;
        try {
            if (in_text)
                write_text("`3x");
            else
                set_colour(3);
            ADD_FAILURE() << "the visit goes on";
        } catch (const ProgramEnded&) {
        }
        EXPECT_TRUE(contains(harness_console(), farewell)) << "in a text: " << in_text;
        EXPECT_TRUE(contains(harness_output(), farewell)) << "in a text: " << in_text;
        write_text("after");
        EXPECT_TRUE(contains(harness_console(), "after")) << "the console echoes again";
    }
}

}   // namespace
