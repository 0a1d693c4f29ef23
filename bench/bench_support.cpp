/* Worlds, the real program over pseudo-terminals, and in-process visits for
 * the benchmarks. Everything here waits with a timeout; nothing is left
 * running when a benchmark ends. */

#include "bench/bench_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "game/town/town.h"
#include "ocean/monster_file.h"
#include "platform/bytes.h"
#include "platform/platform.h"
#include "tests/support/entry_points.h"
#include "tests/support/harness.h"
#include "tests/support/scratch_dirs.h"
#include "tools/world.h"

/* A benchmark that cannot go on says why and stops the whole run. */
[[noreturn]] static void give_up(const std::string& why)
{
    std::fprintf(stderr, "oqua_bench: %s\n", why.c_str());
    std::exit(2);
}

/* A world of its own for each figure; the run's worlds go when it ends (10,000 players are megabytes). */
std::string bench_temp_dir()
{
    std::string dir = make_scratch_dir("oqua-bench");
    if (dir.empty())
        give_up("mkdtemp failed");
    return dir;
}

/* A text file with CR LF line ends. */
static void write_lines(const std::string& path, const std::string* lines, size_t count)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < count; i++)
        out << lines[i] << "\r\n";
    if (!out)
        give_up("cannot write " + path);
}

/* Player k is "Diver k"; every tenth is on line in the host game. */
void write_player_file(const std::string& host_dir, int players)
{
    std::string bytes;
    for (int k = 0; k < players; k++) {
        PlayerRecord record;
        put_short_string(record.image, "Diver " + std::to_string(k), 71);
        decode_player_record(record.image, record);
        record.hit_points = record.max_hit_points = 40;
        record.strength = 20;
        record.defense = 10;
        record.level = 3;
        record.gold = 1000 + k;
        record.bank_gold = 5000;
        record.experience = 2000;
        record.sex = k % 2 ? 5 : 0;
        record.online = k % 10 == 1;
        record.exit_clear_flag = 1;
        uint8_t image[player_record_size];
        encode_player_record(record, image);
        bytes.append(reinterpret_cast<const char*>(image), sizeof image);
    }
    std::ofstream out(host_dir + "PLAYER.DAT", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        give_up("cannot write the player file");
}

/* The drop file of record 0 on node 1. */
static void write_drop_file(const std::string& host_dir, VisitMode mode)
{
    const std::string lines[14] = {
        "0",
        "3",
        "RIP NO",
        "FAIRY NO",
        "60",
        "Diver 0",
        "Diver",
        "0",
        mode == VisitMode::local ? "0" : "1",
        "38400",
        "38400",
        mode == VisitMode::internal ? "INTERNAL" : "FOSSIL",
        "NORMAL",
        "CLEAN MODE OFF",
    };
    write_lines(host_dir + "INFO.1", lines, 14);
}

void write_registry(const std::string& module_dir, int lines)
{
    int year, month, day;
    local_date(year, month, day);
    std::string date = date_text(year, month, day);
    write_lines(module_dir + "OQUADate.fil", &date, 1);
    std::vector<std::string> numbers;
    for (int i = 0; i < lines; i++)
        numbers.push_back(std::to_string(1000 + i));
    write_lines(module_dir + "OQUA.log", numbers.data(), numbers.size());
}

void write_roster(const std::string& module_dir, int monsters)
{
    FILE* f = create_new_file(module_dir + "Monster.dat");
    if (!f)
        give_up("cannot write the roster");
    for (long i = 0; i < monsters; i++) {
        MonsterRecord monster;
        monster.name = "Sea Beast " + std::to_string(i);
        monster.strength = static_cast<int32_t>(10 + i % 200);
        monster.weapon = "sharp teeth";
        monster.death_statement = "It sinks into the deep.";
        derive_monster_values(monster);
        write_monster(f, i, monster);
    }
    std::fclose(f);
}

/* The oqua measured: the one built beside the benchmarks, or the build OQUA_BENCH_DOOR names (made absolute,
 * since each world's module directory links to it). */
std::string door_program()
{
    const char* other = std::getenv("OQUA_BENCH_DOOR");
    if (!other || !*other)
        return OQUA_PROGRAM;
    char* absolute = realpath(other, nullptr);
    if (!absolute)
        give_up(std::string("OQUA_BENCH_DOOR names no program: ") + other);
    std::string path = absolute;
    std::free(absolute);
    return path;
}

BenchWorld make_bench_world(VisitMode mode, int players)
{
    std::string dir = bench_temp_dir();
    BenchWorld world{dir + "host/", dir + "module/"};
    WorldOptions options;
    options.local = mode == VisitMode::local;
    options.program_path = door_program();
    if (mkdir(world.host_dir.c_str(), 0777) != 0 || mkdir(world.module_dir.c_str(), 0777) != 0 ||
        !make_world(world.host_dir, world.module_dir, options))
        give_up("cannot make a world in " + dir);
    write_player_file(world.host_dir, players);
    write_drop_file(world.host_dir, mode);
    return world;
}

/* A pseudo-terminal pair of 80x25; the slave's name in slave_path. */
static void open_terminal(int& master, int& slave, std::string& slave_path)
{
    struct winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    char name[128];
    if (openpty(&master, &slave, name, nullptr, &size) != 0)
        give_up("openpty failed");
    slave_path = name;
    fcntl(master, F_SETFD, FD_CLOEXEC);
}

/* In the child: the terminal as standard input and output, errors to nowhere. */
[[noreturn]] static void exec_on_terminal(int stdio_slave, const std::vector<std::string>& argv)
{
    setsid();
    dup2(stdio_slave, 0);
    dup2(stdio_slave, 1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

/* The program started with the caller's side of the terminal (console_slave its standard input and output
 * instead, when one is given); the sides this process keeps go in door. */
static void start_on_terminal(RunningDoor& door, int caller_slave, int console_slave,
                              const std::vector<std::string>& argv)
{
    int stdio_slave = console_slave >= 0 ? console_slave : caller_slave;
    door.pid = fork();
    if (door.pid < 0)
        give_up("fork failed");
    if (door.pid == 0)
        exec_on_terminal(stdio_slave, argv);
    door.keys_fd = fcntl(caller_slave, F_DUPFD_CLOEXEC, 0);
    close(caller_slave);
    if (console_slave >= 0)
        close(console_slave);
}

RunningDoor start_door(const BenchWorld& world, VisitMode mode)
{
    RunningDoor door;
    int caller_slave, console_slave = -1;
    std::string caller_path, console_path;
    open_terminal(door.caller_fd, caller_slave, caller_path);
    if (mode == VisitMode::internal) {
        open_terminal(door.console_fd, console_slave, console_path);
        setenv("OQUA_COM1", caller_path.c_str(), 1);
    }
    unsetenv("OQUA_CONSOLE");
    setenv("TERM", "xterm", 1);
    setenv("OQUA_SEED", "1", 1);
    start_on_terminal(door, caller_slave, console_slave, {world.module_dir + "oqua", "1", world.host_dir});
    return door;
}

/* The terminal is made raw before the program starts, as the door makes its own, so no key typed before
 * the program has begun is echoed or held for a line end. */
RunningDoor start_program(const std::vector<std::string>& argv)
{
    RunningDoor door;
    int slave;
    std::string path;
    open_terminal(door.caller_fd, slave, path);
    struct termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    start_on_terminal(door, slave, -1, argv);
    return door;
}

void stop_door(RunningDoor& door)
{
    if (door.pid > 0) {
        kill(door.pid, SIGKILL);
        waitpid(door.pid, nullptr, 0);
    }
    if (door.caller_fd >= 0)
        close(door.caller_fd);
    if (door.console_fd >= 0)
        close(door.console_fd);
    if (door.keys_fd >= 0)
        close(door.keys_fd);
    door = RunningDoor{};
}

int64_t now_ns()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool read_until(int fd, const std::string& text, int timeout_ms, std::string* seen)
{
    std::string got;
    int64_t deadline = now_ns() + static_cast<int64_t>(timeout_ms) * 1000000;
    while (got.find(text) == std::string::npos) {
        int64_t left_ms = (deadline - now_ns()) / 1000000;
        if (left_ms <= 0)
            break;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left_ms)) <= 0)
            continue;
        char buffer[65536];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<size_t>(n));
    }
    if (seen)
        *seen = got;
    return got.find(text) != std::string::npos;
}

size_t drain_for(const RunningDoor& door, int milliseconds)
{
    size_t total = 0;
    int64_t deadline = now_ns() + static_cast<int64_t>(milliseconds) * 1000000;
    for (;;) {
        int64_t left_ms = (deadline - now_ns()) / 1000000;
        if (left_ms <= 0)
            return total;
        struct pollfd fds[2] = {{door.caller_fd, POLLIN, 0}, {door.console_fd, POLLIN, 0}};
        int count = door.console_fd >= 0 ? 2 : 1;
        if (poll(fds, static_cast<nfds_t>(count), static_cast<int>(left_ms)) <= 0)
            continue;
        for (int i = 0; i < count; i++) {
            char buffer[65536];
            if (fds[i].revents & POLLIN) {
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0)
                    total += static_cast<size_t>(n);
            }
        }
    }
}

/* A door is done answering once its terminal has been quiet a while. */
size_t read_until_quiet(int fd, int quiet_ms)
{
    size_t total = 0;
    char buffer[65536];
    struct pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, quiet_ms) > 0) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        total += static_cast<size_t>(n);
    }
    return total;
}

/* A key, then the answer: its text on the caller's line; the console draws only what changed, so
 * there the answer is complete once the terminal has been quiet a while. */
static bool answer(const RunningDoor& door, VisitMode mode, const char* key, const std::string& text)
{
    if (write(door.caller_fd, key, 1) != 1)
        return false;
    if (mode == VisitMode::local)
        return read_until_quiet(door.caller_fd, 300) > 0;
    return read_until(door.caller_fd, text, 5000);
}

/* Through the three pages of the story and into the post office. */
bool reach_post_office(const RunningDoor& door, VisitMode mode)
{
    if (!read_until(door.caller_fd, "Press any key to continue.", 5000))
        return false;
    if (mode == VisitMode::local)
        read_until_quiet(door.caller_fd, 300);
    return answer(door, mode, " ", "Press any key to continue.") &&
           answer(door, mode, " ", "Press any key to continue.") && answer(door, mode, " ", "Post Office first?") &&
           answer(door, mode, "Y", "State your wish");
}

int64_t process_cpu_ns(pid_t pid)
{
    clockid_t clock;
    struct timespec t;
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0)
        give_up("cannot read the CPU clock of process " + std::to_string(pid));
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

/* Nanoseconds on a processor, from the first field of each thread's /proc/PID/task/TID/schedstat. */
int64_t process_task_cpu_ns(pid_t pid)
{
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        give_up("cannot read " + tasks);
    int64_t total = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        int64_t on_cpu = 0;
        if (stat >> on_cpu)
            total += on_cpu;
    }
    closedir(dir);
    return total;
}

int64_t own_write_calls()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value;
    while (io >> key >> value) {
        if (key == "syscw:")
            return value;
    }
    give_up("/proc/self/io gives no count of write calls");
}

/* A visit that ends in a benchmark is a fault of the benchmark. */
static void visit_ended(int exit_code)
{
    std::fprintf(stderr, "oqua_bench: the visit ended (exit code %d)\n", exit_code);
    std::fflush(stderr);
    _exit(3);
}

void start_bench_visit(const BenchWorld& world, const std::string& line_path)
{
    reset_every_module(visit_ended);
    seed_random(1);
    DoorState& door = door_state;
    door.program_title = "Oquarine";
    door.program_version = oquarine_version;
    door.node = 1;
    door.node_text = "1";
    door.host_dir = world.host_dir;
    door.module_dir = world.module_dir;
    door.player_file_path = world.host_dir + "PLAYER.DAT";
    door.drop_file_path = world.host_dir + "INFO.1";
    door.ansi_colour = true;
    door.driver_name = "UART";
    drop_info.graphics = 3;
    drop_info.minutes_left = 60;
    drop_info.com_port = 1;
    drop_info.handle = "Diver 0";
    timer_start(door.inactivity_timer, 180);
    timer_start(door.time_limit_timer, 60 * 60);
    timer_start(door.minutes_timer, 60 * 60);
    if (line_path.empty())
        line_open_memory();
    else if (!line_open_device(line_path))
        give_up("cannot open " + line_path + " as the caller's line");
    door.port_open = true;
}

void end_bench_visit()
{
    line_close();
    door_state.port_open = false;
}
