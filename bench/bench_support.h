// What the benchmarks share: worlds of any size, the real oqua started over
// pseudo-terminals, a visit set up in this process on a real clock, and the
// readings of time, CPU and system calls.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

enum class VisitMode { local, fossil, internal };

struct BenchWorld {
    std::string host_dir;     // ends in '/'
    std::string module_dir;   // ends in '/'; holds a link to the built oqua
};

struct RunningDoor {
    pid_t pid = -1;
    int caller_fd = -1;    // master side of the caller's line (the console in local mode)
    int console_fd = -1;   // master side of the console; -1 when headless
    int keys_fd = -1;      // slave side of caller_fd, kept to ask how many typed keys wait unread
};

// bench_support.cpp
std::string bench_temp_dir();                               // fresh, ending in '/'
BenchWorld make_bench_world(VisitMode mode, int players);   // players records, the drop file for record 0
void write_player_file(const std::string& host_dir, int players);
void write_registry(const std::string& module_dir, int lines);   // OQUA.log of other players, dated today
void write_roster(const std::string& module_dir, int monsters);
std::string door_program();                                        // the oqua measured
RunningDoor start_door(const BenchWorld& world, VisitMode mode);   // oqua 1 HOST_DIR over pseudo-terminals
RunningDoor start_program(const std::vector<std::string>& argv);   // argv[0] on a raw 80x25 terminal of its own
void stop_door(RunningDoor& door);                                 // killed and reaped, terminals closed
bool read_until(int fd, const std::string& text, int timeout_ms, std::string* seen = nullptr);
size_t drain_for(const RunningDoor& door, int milliseconds);       // read both sides meanwhile; bytes read
size_t read_until_quiet(int fd, int quiet_ms);                     // bytes read until quiet_ms pass without any
bool reach_post_office(const RunningDoor& door, VisitMode mode);   // through the story to the post office's prompt
int64_t process_cpu_ns(pid_t pid);                                 // CPU time used so far by another process
int64_t process_task_cpu_ns(pid_t pid);                            // the same, summed from each thread's schedstat
int64_t now_ns();                                                  // the monotonic clock
int64_t own_write_calls();                                         // write system calls of this process so far
void start_bench_visit(const BenchWorld& world, const std::string& line_path);   // a remote visit in this process
void end_bench_visit();
