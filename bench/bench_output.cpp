/* Output: characters per second through write_line with colour codes, to a
 * line that takes everything at once and to a pseudo-terminal (beside cat of
 * the same bytes), and the write calls one full screen costs. */

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "door/door.h"
#include "tests/support/entry_points.h"

// A game line: 79 characters on screen, five colour changes.
static const std::string game_line =
    "`2You swim past a `!coral reef`2 where `$golden fish`2 dart among the `#anemones`2 and `0sea grass`2.....";

constexpr int lines_per_batch = 1000;

/* The characters handed to the output for one batch, codes and line ends included. */
static int64_t batch_characters()
{
    return static_cast<int64_t>(game_line.size() + 2) * lines_per_batch;
}

static void write_batch()
{
    for (int i = 0; i < lines_per_batch; i++)
        write_line(game_line);
}

/* A line that takes every byte at once: what the door itself costs per character. */
static void output_drained(benchmark::State& state)
{
    BenchWorld world = make_bench_world(VisitMode::fossil, 8);
    start_bench_visit(world, "/dev/null");
    door_state.page_pause = false;
    for (auto _ : state)
        write_batch();
    line_flush(1000);
    end_bench_visit();
    state.SetItemsProcessed(state.iterations() * batch_characters());
}
BENCHMARK(output_drained)->Unit(benchmark::kMillisecond)->MinTime(1.0);

/* The bytes one batch sends to the caller. */
static std::string batch_bytes(const BenchWorld& world)
{
    start_bench_visit(world, "");
    door_state.page_pause = false;
    write_batch();
    std::string bytes = line_memory_take_output();
    end_bench_visit();
    return bytes;
}

struct Terminal {
    int master = -1;
    int slave = -1;
    std::string slave_path;
    std::thread reader;
};

/* A raw pseudo-terminal whose far side is read as fast as it comes: one blocking read per
 * system call, the same for the door and for cat, until the last slave side is closed. */
static void open_drained_terminal(Terminal& t)
{
    char name[128];
    if (openpty(&t.master, &t.slave, name, nullptr, nullptr) != 0)
        return;
    t.slave_path = name;
    struct termios raw;
    tcgetattr(t.slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(t.slave, TCSANOW, &raw);
    fcntl(t.master, F_SETFD, FD_CLOEXEC);
    int master = t.master;
    t.reader = std::thread([master] {
        char buffer[65536];
        ssize_t n;
        do
            n = read(master, buffer, sizeof buffer);
        while (n > 0 || (n < 0 && errno == EINTR));
    });
}

/* Closing the slave side ends the reader's reads (EIO), then the master goes. */
static void close_drained_terminal(Terminal& t)
{
    close(t.slave);
    if (t.reader.joinable())
        t.reader.join();
    close(t.master);
}

/* Nanoseconds that cat takes to copy the file to the terminal. */
static int64_t cat_time(const std::string& file, int terminal)
{
    int64_t start = now_ns();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(terminal, 1);
        execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return now_ns() - start;
}

/* Nanoseconds that the door takes to send batches to the terminal, all of it taken by the line. */
static int64_t door_time(const BenchWorld& world, const std::string& slave_path, int batches)
{
    start_bench_visit(world, slave_path);
    door_state.page_pause = false;
    int64_t start = now_ns();
    for (int i = 0; i < batches; i++)
        write_batch();
    line_flush(5000);
    int64_t elapsed = now_ns() - start;
    end_bench_visit();
    return elapsed;
}

/* The door's output to a pseudo-terminal beside cat of the same bytes; the best of three runs each. */
static void output_to_terminal(benchmark::State& state)
{
    constexpr int batches = 40;
    BenchWorld world = make_bench_world(VisitMode::fossil, 8);
    std::string bytes = batch_bytes(world);
    std::string file = world.module_dir + "output.bin";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < batches; i++)
            out << bytes;
    }
    Terminal terminal;
    open_drained_terminal(terminal);
    if (terminal.master < 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    int64_t door_best = INT64_MAX, cat_best = INT64_MAX;
    for (auto _ : state) {
        for (int run = 0; run < 3; run++) {
            door_best = std::min(door_best, door_time(world, terminal.slave_path, batches));
            cat_best = std::min(cat_best, cat_time(file, terminal.slave));
        }
        state.SetIterationTime(static_cast<double>(door_best) / 1e9);
    }
    close_drained_terminal(terminal);
    double total = static_cast<double>(bytes.size()) * batches;
    state.counters["door_MB_per_s"] = total / (static_cast<double>(door_best) / 1e9) / 1e6;
    state.counters["cat_MB_per_s"] = total / (static_cast<double>(cat_best) / 1e9) / 1e6;
    state.counters["ratio_to_cat"] = static_cast<double>(cat_best) / static_cast<double>(door_best);
    state.counters["chars_per_s"] =
        static_cast<double>(batch_characters()) * batches / (static_cast<double>(door_best) / 1e9);
}
BENCHMARK(output_to_terminal)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/* One full 80x24 screen as the game draws one: a clear, 23 coloured lines of 79 characters. */
static void draw_full_screen()
{
    clear_screen();
    for (int row = 1; row <= 23; row++) {
        std::string number = std::to_string(row);
        write_line("`!Row " + number + "`3 " + std::string(70 - number.size(), '-') + " `$end`2.");
    }
}

/* Write calls per full screen, counted by the kernel, on a line that takes everything. */
static void writes_per_screen(benchmark::State& state)
{
    BenchWorld world = make_bench_world(VisitMode::fossil, 8);
    start_bench_visit(world, "");
    door_state.page_pause = false;
    draw_full_screen();
    size_t screen_bytes = line_memory_take_output().size();
    end_bench_visit();
    start_bench_visit(world, "/dev/null");
    door_state.page_pause = false;
    int64_t screens = 0, writes = 0;
    for (auto _ : state) {
        int64_t before = own_write_calls();
        draw_full_screen();
        line_flush(1000);   // as the key wait does before it waits
        writes += own_write_calls() - before;
        screens++;
    }
    end_bench_visit();
    state.counters["writes_per_screen"] = static_cast<double>(writes) / static_cast<double>(screens);
    state.counters["bytes_per_screen"] = static_cast<double>(screen_bytes);
}
BENCHMARK(writes_per_screen)->Iterations(200)->Unit(benchmark::kMicrosecond);
