// What all three programs need from the operating system: files with
// DOS-style names, their checked operations that end the program by its own
// failure action, and the plain terminal of the two sysop tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t dos_string_length = 255;   // characters of a DOS string: a text line, a typed line, a drop-file line

// about.cpp

extern const char oquarine_version[];   // the project's version ("2.1"): the status line's and every --version's
bool answer_about(const std::string& argument, const char* program, const char* help);   // --help, --version on stdout
int usage_error(const char* program, const std::string& problem);   // one line on standard error; returns 2

// code_page.cpp
//
// Code page 437, the PC's character set, and Unicode as UTF-8: the console's
// terminal and text files from other systems speak UTF-8, the texts are code
// page 437.

size_t cp437_utf8_size(uint8_t c);                            // bytes of a code page 437 byte as UTF-8
void append_cp437_utf8(std::string& out, uint8_t c);          // a code page 437 byte as UTF-8, as the PC showed it
uint8_t cp437_of_utf8(const std::string& s, size_t length);   // a UTF-8 character's byte; 0 when code page 437 has none
size_t utf8_length_at(const std::string& s, size_t at);   // bytes of the well-formed UTF-8 character there; 0 if none
uint32_t utf8_code_point(const std::string& s, size_t at, size_t length);   // the character's Unicode number

// files.cpp
//
// DOS compares file names without regard to case. Every open, test, delete
// and rename resolves the last component of its path case-insensitively:
// the exact name first, otherwise the one directory entry that matches
// ignoring ASCII case. A name that matches nothing is used as written, so a
// file created anew takes the name its caller gave. Only regular files are
// opened (links to them included): anything else fails with EISDIR or EINVAL.

std::string resolve_dos_name(const std::string& path);            // existing entry ignoring case, else path
FILE* open_dos_file(const std::string& path, const char* mode);   // "rb" or "r+b" on the resolved name; nullptr + errno
int open_dos_fd(const std::string& path, int flags);              // open(2) for reading or updating; -1 + errno
std::string file_kind_text(const std::string& path);   // "a FIFO", "a directory", ...; empty for a regular file or none
bool dos_file_exists(const std::string& path);         // a regular file opens for reading
bool dos_file_missing(const std::string& path);        // no entry of that name in any case (a dangling link is one)
bool remove_dos_file(const std::string& path);         // false + errno
bool read_text_line(FILE* f, std::string& line,
                    size_t max_length);                   // line ends at LF, CR before it dropped; false at end
bool write_text_line(FILE* f, const std::string& line);   // the line and CR LF
bool close_dos_file(FILE* f);                             // fclose; false + errno when a buffered write failed
std::string dir_with_slash(const std::string& dir);       // append '/' unless empty or ending in '/', '\' or ':'

// directory_index.cpp
//
// A start-up would read a crowded directory again for every name it finds
// missing. While indexes are kept, each directory is read once and searched
// in memory: the names this process makes are added, an entry removed
// meanwhile is passed over. Other processes change directories later, so
// they are kept for a start-up only, and every exclusive create still asks
// the kernel.

std::string entry_ignoring_case(const std::string& path);   // path's last component as the directory has it, else path
std::vector<std::string> directory_entries(const std::string& dir,
                                           const std::function<bool(std::string_view)>& wanted);   // names wanted takes
void note_new_entry(const std::string& path);   // a name this process made, for the searches that follow
void keep_directory_indexes();                  // each directory read once from now on
void drop_directory_indexes();                  // every directory read again at each search

// new_files.cpp
//
// A file the programs make is always created anew, mode 0660 before the
// umask, never through an entry or a link that holds its name already (the
// entry is removed, never a link's target; a file another process holds
// locked is never taken: EBUSY). It is locked (flock) before its name
// appears and while it stays open, so the sweep of leftovers passes it.
// Shared files replaced whole take the replaced file's mode and group, and
// reach the disk before and after the rename.

struct Replacement {
    bool replaced_link = false;     // the shared name was a link: the link was replaced, its target untouched
    bool group_lost = false;        // the replaced file's group could not be given to the new one
    int directory_error = 0;        // replaced, but the directory's flush after the rename failed: its errno
    const char* failed_step = "";   // not replaced: "write" (the file's flush) or "rename"
};

int create_new_fd(const std::string& path);       // a new empty file, read-write and locked; -1 + errno
FILE* create_new_file(const std::string& path);   // the same as a "w+b" stream
bool move_to_free_name(const std::string& from, const std::string& to);   // never over a taken name: EEXIST
bool flush_to_disk(int fd);                                               // fsync
bool flush_directory(const std::string& path);                            // fsync of the directory that holds path
bool replace_file(FILE* f, const std::string& rebuilt, const std::string& shared,
                  Replacement& notes);   // rename with flushes, f closed; false + errno: not replaced, rebuilt gone
std::vector<std::string> replacement_notes(const Replacement& notes, const std::string& path);   // link, group
std::string unflushed_directory_note(const std::string& path, const char* done,
                                     int error_number);   // "PATH was DONE, but its directory could not be ..."
bool remove_unheld_file(const std::string& path);   // a leftover no one holds (or a link) removed; true when it was

// claim_files.cpp
//
// A claim: a file made by the safe create, holding one line that says whose
// it is, locked (flock) for as long as its maker keeps it. One that no one
// holds is a killed maker's and is made anew.

int claim_file(const std::string& path, const std::string& line,
               std::string& holder);                   // the claim's descriptor; -1 + EWOULDBLOCK: held, its line
void release_claim(int fd, const std::string& path);   // removed while held, then let go

// checked_files.cpp
//
// The file operations a program does not test at each call. A failure ends
// the program through the action it registered: the game's fatal_file_error
// (the run-time error report, then the exit hooks), the setup program's
// report; the tools' term_file_error until one is registered.

using FileFailure = void (*)(int error_number, const char* action, const std::string& path);   // must not return

void set_file_failure(FileFailure action);   // the program's end on a failed file operation
[[noreturn]] void file_operation_failed(int error_number, const char* action, const std::string& path);   // that end
FILE* open_file_checked(const std::string& path, const char* mode);   // open_dos_file, or the end
FILE* create_file_checked(const std::string& path);                   // create_new_file, or the end
void close_file_checked(FILE* f, const std::string& path);            // a buffered write that failed is the end too
void write_line_checked(FILE* f, const std::string& line, const std::string& path);   // one CR LF line, or the end
bool read_line_checked(FILE* f, std::string& line, size_t max_length, const std::string& path);   // false at end
void remove_file_checked(const std::string& path);                                        // remove_dos_file, or the end
size_t read_fd_checked(int fd, char* bytes, size_t size, const std::string& path);        // 0 at end; EINTR read again
bool write_fd_checked(int fd, const char* bytes, size_t size, const std::string& path);   // false: disk or file full
void close_fd_checked(int fd, const std::string& path);                                   // close(2), or the end

// lock.cpp
//
// Copies of oqua on other nodes share files. Each read-modify-write of a
// shared file holds an exclusive flock on "OQUA.lck" in that file's
// directory; the lock file is created when missing and never deleted. It is
// tried until 10 seconds pass in which its holder shows no sign of life (a
// holder sets the file's times when it takes the lock and at every step of
// its work under it); a process takes its own lock again freely.
// A lock file that a job deleted meanwhile is locked again under its name,
// and the directory itself is locked too, which no such job can take away.

int lock_directory(const std::string& dir);   // the lock's descriptor; -1 + EWOULDBLOCK, EINTR or the open's errno
void mark_held_locks();                       // the holder's sign of life at a step of its work; at most every 250 ms
void unlock_directory(int lock_fd);

// signal_wait.cpp
//
// Handlers that only set flags need waits that no signal slips past: where
// the handlers also call signal_wake, a wake descriptor waits among the
// others and the mask stays as it is; otherwise the caught signals are held
// back while the flags are tested and let through only inside the wait
// (ppoll), as in every wait of the lock.

extern void (*signal_window_hook)();   // tests: runs after the flags were tested, before the wait; nullptr
bool signal_wake_open();               // the wake descriptor, made once; false when none can be had
void signal_wake();                    // from a handler: the wait under way or the next one ends at once
int wait_letting_signals_through(struct pollfd* fds, nfds_t count, int timeout_ms,
                                 const sigset_t& let_through);   // ppoll under that mask; -1 + EINTR for a signal
int poll_unless_signalled(struct pollfd* fds, nfds_t count, int timeout_ms, const sigset_t& held,
                          bool (*signalled)());   // asked, then the wait that no signal slips past; -1 + EINTR for one

// report.cpp

std::string runtime_error_text(int error_number, const char* action,
                               const std::string& path);   // "Runtime error N ..."
std::string runtime_error_report(int error_number, const std::string& words, const char* action,
                                 const std::string& path);   // the same with words of its own
std::string error_words(int error_number);                   // "No such file or directory (error 2)"
std::string rights_problem_text(const std::string& path,
                                const char* needed);   // "P cannot be read by user bbs (owner root:root, mode 0600)"

// terminal.cpp
//
// The sysop tools draw on their own terminal: clear, colour, a line typed
// with the usual editing, one key without echo. Colours are PC numbers 0-15.

void term_start();   // remember the terminal settings (restored at exit), input afresh
void term_clear();
void term_colour(int colour);
void term_write(const std::string& text);   // no line end
void term_write_line(const std::string& text);
std::string term_read_line();   // echoed, with Backspace; the line end not included
int term_read_key();            // one key, no echo; Enter is 13; -1 at end of input
int term_read_upper_key();      // term_read_key with letters upper-cased
bool term_input_ended();        // standard input has ended: no key will come
[[noreturn]] void term_file_error(int error_number, const char* action, const std::string& path);   // report, exit 1
