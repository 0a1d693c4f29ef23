/* A monster as a line of the roster's text form, and a line read back as a
 * monster: its seven fields in the order name, weapon, strength, pearls,
 * experience, hit points, death statement, between tabs; a text that begins
 * with a double quote written as a spreadsheet writes a cell, and a cell
 * between double quotes read as one. A line brought in is refused whole
 * rather than cut, and so is a text with a control character, since the door
 * shows every text to every caller as it is. */

#include "editor/editor.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr size_t fields_per_line = 7;

/* The character that keeps a text from standing in a line as it is; nullptr when there is none. */
const char* unfit_character(const std::string& text)
{
    for (char c : text) {
        if (c == '\t')
            return "a tab";
        if (c == '\r')
            return "a carriage return (CR)";
        if (c == '\n')
            return "a line feed (LF)";
    }
    return nullptr;
}

/* A text as its cell: one that begins with a double quote is written as a spreadsheet writes it, between
 * quotes with each quote doubled, so the import reads it back as it was. */
static std::string text_cell(const std::string& text)
{
    if (text.empty() || text.front() != '"')
        return text;
    std::string cell = "\"";
    for (char c : text)
        cell += c == '"' ? "\"\"" : std::string(1, c);
    return cell + '"';
}

/* The seven fields of a monster, between tabs. */
std::string monster_line(const MonsterRecord& m)
{
    return text_cell(m.name) + '\t' + text_cell(m.weapon) + '\t' + std::to_string(m.strength) + '\t' +
           std::to_string(m.pearls) + '\t' + std::to_string(m.experience) + '\t' + std::to_string(m.hit_points) + '\t' +
           text_cell(m.death_statement);
}

/* A cell as a spreadsheet writes it: between double quotes, each quote inside doubled; others as they are. */
static std::string cell_text(const std::string& cell)
{
    if (cell.size() < 2 || cell.front() != '"' || cell.back() != '"')
        return cell;
    std::string text;
    for (size_t i = 1; i + 1 < cell.size(); i++) {
        text += cell[i];
        if (cell[i] == '"' && cell[i + 1] == '"' && i + 2 < cell.size())
            i++;
    }
    return text;
}

/* A line's fields between its tabs, each read as its cell. */
static std::vector<std::string> split_fields(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    for (std::string& field : fields)
        field = cell_text(field);
    return fields;
}

/* A whole number of 32 bits written out in full: digits, with a minus sign before them at most. */
static bool parse_field_number(const std::string& text, int32_t& number)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && stop == end;
}

/* A number field into its place; the problem in words when it is no number. */
static bool take_number(const std::string& text, const char* label, int32_t& number, std::string& problem)
{
    if (parse_field_number(text, number))
        return true;
    problem = std::string("the ") + label + " \"" + text + "\" is not a whole number of 32 bits";
    return false;
}

/* The three numbers that the strength gives when they are left empty, else all three as written. */
static bool take_paid_values(const std::vector<std::string>& fields, MonsterRecord& m, std::string& problem)
{
    int empty = fields[3].empty() + fields[4].empty() + fields[5].empty();
    int64_t pearls = int64_t{m.strength} * 20;   // the largest of the three that follow from the strength
    if (empty == 3 && (pearls > INT32_MAX || pearls < INT32_MIN)) {
        problem = "the strength " + std::to_string(m.strength) + " gives " + std::to_string(pearls) +
                  " pearls (20 a point), beyond 32 bits: give a smaller strength, or the pearls, experience and hit"
                  " points as well";
        return false;
    }
    if (empty == 3) {
        derive_monster_values(m);
        return true;
    }
    if (empty > 0) {
        problem = "give the pearls, experience and hit points all three, or leave all three empty to have them "
                  "follow from the strength";
        return false;
    }
    return take_number(fields[3], "pearls", m.pearls, problem) &&
           take_number(fields[4], "experience", m.experience, problem) &&
           take_number(fields[5], "hit points", m.hit_points, problem);
}

/* The control character that a text brought in may not hold: the door shows every text to every caller as it
 * is, and such bytes would steer the callers' terminals. Empty when there is none. */
static std::string control_character(const std::string& text)
{
    if (const char* unfit = unfit_character(text))
        return unfit;
    for (char c : text) {
        uint8_t byte = static_cast<uint8_t>(c);
        if (byte < 32 || byte == 127) {
            char shown[8];
            snprintf(shown, sizeof shown, "0x%02X", byte);
            return std::string("the control character ") + shown;
        }
    }
    return "";
}

/* A text into its field, refused when longer than the field holds (nothing is cut away) or when it holds a
 * control character. */
static bool take_text(const std::string& text, const char* label, size_t capacity, std::string& field,
                      std::string& problem)
{
    std::string control = control_character(text);
    if (!control.empty()) {
        problem = std::string("the ") + label + " holds " + control;
        return false;
    }
    if (text.size() > capacity) {
        problem = std::string("the ") + label + " is " + std::to_string(text.size()) +
                  " characters long, more than the " + std::to_string(capacity) + " it can hold";
        return false;
    }
    field = text;
    return true;
}

/* A line read as a monster; false with the problem in words when it is none. */
bool parse_monster_line(const std::string& line, MonsterRecord& m, std::string& problem)
{
    std::vector<std::string> fields = split_fields(line);
    if (fields.size() != fields_per_line) {
        problem = "it has " + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                  ", not the 7 of a monster (name, weapon, strength, pearls, experience, hit points, death statement, "
                  "between tabs)";
        return false;
    }
    return take_text(fields[0], "name", monster_name_capacity, m.name, problem) &&
           take_text(fields[1], "weapon", monster_name_capacity, m.weapon, problem) &&
           take_text(fields[6], "death statement", death_statement_capacity, m.death_statement, problem) &&
           take_number(fields[2], "strength", m.strength, problem) && take_paid_values(fields, m, problem);
}
