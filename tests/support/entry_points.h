// The program's entry points that only the tests, the fuzz targets and the
// benchmarks call: the end of the program caught, the screen read back, keys
// pushed on the console, the caller's line kept in memory, the fake clock,
// scripted random draws, and the reset of each module's own state record, so
// that a second visit in one process starts as the first did. Each is defined
// beside the code it stands in for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/door.h"

// door/exit_hooks.cpp
void clear_exit_hooks();                             // forget every hook, the door's own one included
extern void (*program_end_handler)(int exit_code);   // = exit; replaced so that an end can be watched

// door/text_runs.cpp
void text_runs_reset();   // no text in runs, nothing allowed to go quietly

// door/log.cpp
void log_reset();   // mode not chosen, no line kept back

// door/serial.cpp
void serial_reset();   // no line taken over, nothing to give back

// door/signals.cpp
void signals_reset();   // no signal has come

// door/screen.cpp
std::string screen_row_text(int row);   // the 80 characters of a row

// door/console_keys.cpp
void console_push_key(uint8_t key);   // a key as if typed (0 + scan code for F-keys)

// door/line.cpp
LineKind line_kind();   // which line is in use

// tests/support/memory_line.cpp: the caller's line kept in memory, a backend of door/line.cpp
void line_open_memory();                            // the caller's line in memory: bytes in and out
void line_memory_input(const std::string& bytes);   // bytes the caller types
void line_memory_hold(int waits);                   // what is typed comes only with the waits-th key wait from now
std::string line_memory_take_output();              // bytes sent so far, then forgotten
void line_memory_take_only(size_t bytes);           // the caller takes so many more bytes, then stays full
void line_memory_hang_up();                         // the caller drops carrier

// tests/support/fake_clock.cpp: a source of door/clock.cpp's ticks and pauses
void clock_use_fake(int32_t ticks);        // a clock that moves only by sleeps and advances
void clock_advance_ms(int milliseconds);   // move the fake clock on
int64_t clock_fake_ms();                   // the fake clock's milliseconds since midnight, not wrapped
bool clock_is_fake();                      // the fake clock is in use

// game/random.cpp
void script_random(const std::vector<int32_t>& values);   // the next draws, in order
void random_reset();                                      // the stream unseeded, nothing scripted

// game/shared_files.cpp
void player_copy_reset();   // no working copy of the player file open

// ocean/monster_copy.cpp
void monster_copy_reset();   // no copy open, its delete not yet on the chain

// platform/lock.cpp
void lock_reset();   // every directory lock given up

// platform/signal_wait.cpp
void signal_wake_reset();   // no wake descriptor: the waits hold the signals back again
