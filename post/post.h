// The post office: letters between players kept as small files in the
// module directory, the player list, the Mystic Dolphin, the new-mail notice.
#pragma once

#include <cstdint>
#include <string>

#include "game/game.h"

constexpr int mail_lines = 100;        // lines of the buffer, numbered 1 to 100
constexpr int mail_line_length = 80;   // characters a stored line keeps

// The text of one letter: lines 1 to k, where line k + 1 is the first empty one.
struct MailBuffer {
    std::string lines[mail_lines + 1];  // [0] unused
};

// mail.cpp
extern MailBuffer mail_buffer;         // the one letter being written or read
void write_mail();
void read_mail();
void edit_message(uint16_t& line_number);
void wrap_line(std::string& working_line, std::string& carried_word, uint16_t& position);  // position 0: no space
void drop_oldest_lines();
void save_mail(uint16_t recipient);

// post_office.cpp
void post_office();
void list_players();
void mystic_dolphin();
void new_mail_notice();
