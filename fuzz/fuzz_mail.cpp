/* A mailbox of arbitrary letters read with arbitrary keys, answers included:
   the reader never ends the visit while keys remain, every letter shown is
   gone afterwards, and every letter the game wrote (the answers) holds lines
   of at most 80 characters, as does the buffer. */

#include <fuzzer/FuzzedDataProvider.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "post/post.h"
#include "tests/support/harness.h"

constexpr int most_letters = 3;
constexpr size_t longest_line = 80;

static std::string host_dir, module_dir;   // the fuzz world, made once

/* A host record holding only a name. */
static std::string named_record(const std::string& name)
{
    std::string record(player_record_size, '\0');
    record[0] = static_cast<char>(name.size());
    record.replace(1, name.size(), name);
    return record;
}

/* Three players and the visit's working copy of their file, kept open for every run. */
static void make_world()
{
    host_dir = make_temp_dir();
    module_dir = make_temp_dir();
    write_file(host_dir + "Player.dat",
               named_record("Coral Blue") + named_record("Barnacle Bill") + named_record("Marina"));
    harness_reset();
    door_state.host_dir = host_dir;
    door_state.module_dir = module_dir;
    open_player_copy();
}

/* The mail files in the module directory. */
static std::vector<std::string> letters_left()
{
    std::vector<std::string> names;
    DIR* d = opendir(module_dir.c_str());
    if (!d)
        abort();
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        size_t dot = name.find('.');
        if (dot != std::string::npos && dot > 0 && name.find_first_not_of("0123456789.") == std::string::npos)
            names.push_back(name);
    }
    closedir(d);
    return names;
}

/* A letter the game wrote: the sender's number, then lines no longer than the buffer keeps. */
static void check_written_letter(const std::string& name)
{
    std::ifstream in(module_dir + name, std::ios::binary);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (line.empty() || line.back() != '\r')
            abort();
        line.pop_back();
        if (first ? line != "0" : line.size() > longest_line)
            abort();
        first = false;
    }
}

/* Enough Escapes to finish every pause and answer that the letters and keys can ask for. */
static std::string closing_keys(const std::string& keys, const std::vector<std::string>& letters)
{
    size_t answers = static_cast<size_t>(
        std::count_if(keys.begin(), keys.end(), [](char c) { return c == 'Y' || c == 'y' || c == '\r'; }));
    size_t lines = 0;
    for (const std::string& letter : letters)
        lines += static_cast<size_t>(std::count(letter.begin(), letter.end(), '\n'));
    return std::string(64 + 8 * (answers + letters.size()) + lines / 10, '\x1b');
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (host_dir.empty())
        make_world();
    FuzzedDataProvider input(data, size);
    std::string keys = input.ConsumeRandomLengthString(400);
    std::vector<std::string> letters;
    while (input.remaining_bytes() > 0 && letters.size() < most_letters)
        letters.push_back(input.ConsumeRandomLengthString(1500));

    harness_reset();
    door_state.host_dir = host_dir;
    door_state.module_dir = module_dir;
    door_state.player_file_path = host_dir + "PLAYER.DAT";
    drop_info.handle = "Coral Blue";
    door_state.page_pause = false;
    door_state.clock_delay = UINT16_MAX;   // the status clock is not what is fuzzed here
    for (size_t i = 0; i < letters.size(); i++)
        write_file(module_dir + "0." + std::to_string(i + 1), letters[i]);
    harness_keys(keys + closing_keys(keys, letters));
    read_mail();

    for (const std::string& line : mail_buffer.lines) {
        if (line.size() > longest_line)
            abort();
    }
    check_cursor();
    if (file_exists(module_dir + "0.new"))
        abort();   // a letter's draft never outlives its posting
    for (const std::string& name : letters_left()) {
        check_written_letter(name);
        unlink((module_dir + name).c_str());
    }
    return 0;
}
