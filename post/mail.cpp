/* Letters between players and the line editor they are written with.
 *
 * A letter is a text file in the module directory named after its
 * recipient's record number and a sequence number ("7.1", "7.2", ...). Its
 * first line is the sender's record number, the rest is the text. A mailbox
 * is read from letter 1 upward and ends at the first number with no file.
 *
 * The text lives in mail_buffer, lines 1 to k, where line k + 1 is the first
 * empty line. A line ended by Enter keeps a trailing space, so a blank line
 * the writer types is a single space and does not end the text. */

#include "post/post.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"

MailBuffer mail_buffer;   // the one letter being written or read

constexpr int wrap_width = 70;                            // characters of a line before the editor wraps it
constexpr int last_wiped_column = 79;                     // the wrap blanks the carried word up to here
constexpr int scroll_row = 20;                            // below this row the editor redraws its last lines
constexpr int scroll_back = 10;                           // earlier lines shown again above the current one
constexpr int most_lines = 85;                            // a letter never holds more; the oldest 50 then go
constexpr int kept_lines = most_lines - mail_lines / 2;   // the 35 lines left after the oldest went
constexpr uint16_t last_sequence = 65535;                 // the reader counts letters in 16 bits

/* The name of a letter of the given mailbox. */
static std::string mail_path(uint16_t owner, uint16_t sequence)
{
    return door_state.module_dir + std::to_string(owner) + "." + std::to_string(sequence);
}

/* A stored line keeps its first 80 characters. */
static void store_line(int line_number, const std::string& text)
{
    mail_buffer.lines[line_number] = text.substr(0, mail_line_length);
}

/* Writing and reading both start from an empty buffer. */
static void empty_mail_buffer()
{
    for (std::string& line : mail_buffer.lines)
        line.clear();
}

/* Lines 1 up to the first empty one, each ended, in the given colour after each (-1: none). */
static int print_text(int colour)
{
    int line_number = 1;
    for (; line_number <= mail_lines && !mail_buffer.lines[line_number].empty(); line_number++) {
        write_line(mail_buffer.lines[line_number]);
        if (colour >= 0)
            set_colour(colour);
    }
    return line_number;
}

/* Near the bottom of the window the last lines are drawn again; the current, still empty line is the last. */
static bool scroll_editor(uint16_t line_number)
{
    if (screen_row() <= scroll_row)
        return false;
    clear_screen();
    int first = line_number - scroll_back < 1 ? 1 : line_number - scroll_back;
    for (int i = first; i <= line_number; i++)
        write_line(mail_buffer.lines[i]);
    return true;
}

/* Past line 85 the oldest 50 lines go, the writer's name among them, and typing goes on after the rest. */
static void drop_overflow(uint16_t& line_number)
{
    if (line_number <= most_lines)
        return;
    drop_oldest_lines();
    clear_screen();
    line_number = static_cast<uint16_t>(print_text(-1));
}

/* Backspace takes back a typed character but never reaches into a stored line. */
static void erase_last(std::string& working_line)
{
    if (working_line.empty())
        return;
    working_line.pop_back();
    int column = screen_column();
    int row = screen_row();
    goto_xy(column - 1, row);
    write_text(" ");
    goto_xy(column - 1, row);
}

/* A full line is cut at its last space; the word after it is wiped from the row and carried to the next. */
static void wrap_working_line(std::string& working_line, uint16_t& line_number)
{
    std::string carried_word;
    uint16_t position = 0;
    wrap_line(working_line, carried_word, position);
    if (position > 0) {
        goto_xy(position, screen_row());
        write_text(std::string(static_cast<size_t>(last_wiped_column - position + 1), ' '));
    }
    write_line("");
    store_line(line_number, working_line);
    line_number++;
    working_line = carried_word;
    scroll_editor(line_number);
    write_text(working_line);
}

/* One key of the editor; false once Escape has stored the last line. */
static bool editor_key(std::string& working_line, uint16_t& line_number)
{
    uint8_t key = get_key();
    if (key >= 32 && key <= 126) {
        working_line.push_back(static_cast<char>(key));
        write_text(std::string(1, static_cast<char>(key)));
    } else if (key == key_backspace) {
        erase_last(working_line);
    } else if (key == key_escape) {
        store_line(line_number, working_line);
        return false;
    } else if (key == key_enter) {
        write_line("");
        store_line(line_number, working_line + " ");
        line_number++;
        working_line.clear();
    }
    if (working_line.size() > static_cast<size_t>(wrap_width))
        wrap_working_line(working_line, line_number);
    return true;
}

/* Every screen line the editor writes starts at column 1: whatever was printed before it ended its line. */
void edit_message(uint16_t& line_number)
{
    std::string working_line;
    bool editing = true;
    while (editing) {
        // After the overflow's long redraw the first key is typed low on the screen; a redraw keeps it in sight.
        if (scroll_editor(line_number))
            write_text(working_line);
        drop_overflow(line_number);
        editing = editor_key(working_line, line_number);
    }
}

/* Position 0 and an empty carried word when the line holds no space. */
void wrap_line(std::string& working_line, std::string& carried_word, uint16_t& position)
{
    size_t space = working_line.rfind(' ');
    if (space == std::string::npos) {
        carried_word.clear();
        position = 0;
        return;
    }
    carried_word = working_line.substr(space + 1);
    position = static_cast<uint16_t>(space + 1);
    working_line.resize(space);
}

/* The newer half of the buffer takes the place of the older; the newer half is emptied. */
void drop_oldest_lines()
{
    int half = mail_lines / 2;
    for (int i = 1; i <= half; i++)
        mail_buffer.lines[i] = mail_buffer.lines[i + half];
    for (int i = half + 1; i <= mail_lines; i++)
        mail_buffer.lines[i].clear();
}

/* A signal that came while the directory's lock was tried is acted on, and the letter moved again. */
static bool move_letter(const std::string& draft, const std::string& path)
{
    bool moved;
    while (!(moved = move_to_free_name(draft, path)) && errno == EINTR)
        act_on_signals();
    return moved;
}

/* The finished letter takes the first free number: its move never takes a name that exists, so two nodes
 * writing to one player never share a number, and a reader never finds half a letter. The new name
 * reaches the disk with the directory. false when every number the reader counts is taken. */
static bool post_letter(const std::string& draft, uint16_t recipient)
{
    for (uint16_t sequence = 1;; sequence++) {
        std::string path = mail_path(recipient, sequence);
        if (move_letter(draft, path)) {
            if (!flush_directory(path))
                log_message(unflushed_directory_note(path, "posted", errno));
            return true;
        }
        if (errno == EEXIST && sequence == last_sequence)
            return false;
        if (errno != EEXIST) {
            int saved = errno;
            remove_dos_file(draft);
            fatal_file_error(saved, "create", path);
        }
    }
}

/* Line 1 is written even when empty; the text ends before the first empty line after it.
 * The letter is written whole and to the disk under the writer's number first, then moved to its number;
 * false when the mailbox is full, and the letter stays there as the writer's draft. */
bool save_mail(uint16_t recipient)
{
    std::string draft = door_state.module_dir + player_number_text() + ".new";
    FILE* f = create_file_checked(draft);
    write_shared_line(f, player_number_text(), draft);
    write_shared_line(f, mail_buffer.lines[1], draft);
    for (int i = 2; i <= mail_lines && !mail_buffer.lines[i].empty(); i++)
        write_shared_line(f, mail_buffer.lines[i], draft);
    finish_written_file(f, draft);
    bool posted = post_letter(draft, recipient);
    fclose(f);
    return posted;
}

/* The writer hears whether the letter went; one that a full mailbox refused is kept as his draft. */
static void send_letter(uint16_t recipient)
{
    if (save_mail(recipient))
        write_line("`%Message Sent");
    else
        write_line("`%That mailbox is full!  Your letter was not sent.");
    press_any_key();
}

/* The writer's name heads every new letter. */
void write_mail()
{
    write_text("`!Number `3of person to whom you wish to send : ");
    uint16_t recipient = read_word();
    if (recipient == drop_info.player_number) {
        write_line("`%It is rather stupid to write mail to yourself!");
        press_any_key();
        return;
    }
    PlayerRecord other;
    if (!read_player_copy(recipient, other)) {
        write_line("`%There is no player with that number.");
        press_any_key();
        return;
    }
    empty_mail_buffer();
    store_line(1, drop_info.handle);
    show_title("`!Writing Mail to " + other.name);
    write_line("`$Word Wrap Works Backspace=Backspace Enter=New Line Esacape=Exit/Save");
    set_colour(15);
    uint16_t line_number = 2;
    edit_message(line_number);
    send_letter(recipient);
}

/* The sender of a letter, when its first line names a record of the player file. */
static bool read_sender(FILE* f, const std::string& path, uint16_t& sender, std::string& name)
{
    std::string line;
    int32_t number = 0;
    PlayerRecord other;
    if (!read_line_checked(f, line, text_line_length, path) || !convert_number(line, number) || number < 0 ||
        number > UINT16_MAX || !read_player_copy(number, other)) {
        name = "an unknown player";
        return false;
    }
    sender = static_cast<uint16_t>(number);
    name = other.name;
    return true;
}

/* Long letters pause every twenty lines; past line 85 the oldest 50 go, so an answer still quotes one piece. */
static int show_letter_text(FILE* f, const std::string& path)
{
    empty_mail_buffer();
    int line_number = 1;
    std::string line;
    while (read_line_checked(f, line, text_line_length, path)) {
        store_line(line_number, line);
        write_line(mail_buffer.lines[line_number]);
        set_colour(14);
        line_number++;
        if (line_number == 20 || line_number == 40 || line_number == 60 || line_number == 80)
            press_any_key();
        if (line_number > most_lines) {
            drop_oldest_lines();
            line_number = kept_lines + 1;
        }
    }
    return line_number;
}

/* The answer quotes the whole letter, then the answering player's name, then what he types. */
static void answer_letter(uint16_t sender, const std::string& sender_name, int line_number)
{
    store_line(line_number, drop_info.handle);
    show_title("`!Writing Mail to " + sender_name);
    write_line(" 70 Characters per Line");
    set_colour(14);
    uint16_t answer_start = static_cast<uint16_t>(print_text(14));
    write_line("`%Word Wrap Works Backspace=Backspace Enter=New Line Esacape=Exit/Save");
    set_colour(11);
    write_line("Your answer is : ");
    set_colour(15);
    edit_message(answer_start);
    send_letter(sender);
}

/* A letter is deleted once shown, before the answer question, so an interrupted answer loses only the answer. */
static void read_letter(const std::string& path)
{
    show_title("`!Reading Your Mail");
    FILE* f = open_file_checked(path, "rb");
    uint16_t sender = 0;
    std::string sender_name;
    bool known_sender = read_sender(f, path, sender, sender_name);
    write_line("`%A Message from " + sender_name);
    write_line(" ");
    set_colour(14);
    int line_number = show_letter_text(f, path);
    close_file_checked(f, path);
    remove_file_checked(path);
    press_any_key();
    if (!known_sender) {
        write_line("`%This letter names no player of the game, so it cannot be answered.");
        press_any_key();
        return;
    }
    write_line("Answer Y/n");
    if (read_menu_key('Y') == 'Y')
        answer_letter(sender, sender_name, line_number);
}

/* After the last letter the reader always says that no mail is left. */
void read_mail()
{
    for (uint32_t sequence = 1; sequence <= last_sequence; sequence++) {
        std::string path = mail_path(drop_info.player_number, static_cast<uint16_t>(sequence));
        if (!file_is_present(path))
            break;
        read_letter(path);
    }
    write_line("No mail Found!");
    press_any_key();
}
