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
    std::string lines[mail_lines + 1];   // [0] unused
};

// mail.cpp
extern MailBuffer mail_buffer;              // the one letter being written or read
void edit_message(uint16_t& line_number);   // typed lines from line_number on, until Escape
void wrap_line(std::string& working_line, std::string& carried_word, uint16_t& position);   // position 0: no space
void drop_oldest_lines();                                                                   // lines 51-100 move to 1-50
bool save_mail(uint16_t recipient);   // the buffer as the recipient's next letter; false: mailbox full, draft kept
void write_mail();                    // a new letter to a player chosen by number
void read_mail();                     // every waiting letter in order, each deleted once shown

// post_office.cpp
void post_office();       // until Q; from the main menu and the first question
void list_players();      // every named record of the working copy, then a pause
void mystic_dolphin();    // a player staying out thrown out of his inn, for a price
void new_mail_notice();   // a screen when letter 1 of the mailbox is waiting
