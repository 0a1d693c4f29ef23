/* The start banner: a box crediting the door interface, on both sides.
 */

#include "door/door.h"

#include <string>

constexpr int box_column = 22;

/* A line of the banner's box: the text centred between the sides. */
static std::string box_line(const std::string& text)
{
    size_t left = (33 - text.size()) / 2;
    return "\xB3" + std::string(left, ' ') + text + std::string(33 - left - text.size(), ' ') + "\xB3";
}

/* The start banner on both sides: a box crediting the door interface. */
void show_start_banner()
{
    const std::string lines[] = {
        "\xDA" + std::string(33, '\xC4') + "\xBF",  box_line("Oquarine Door Interface"),  box_line("Version 1.0"),
        box_line("Caller's line, console, limits"), box_line("for LORD in-game modules"),
    };
    clear_screen();
    set_colours(0, 4);
    write_line("");
    int row = 1;
    for (const std::string& line : lines) {
        goto_xy(box_column, row++);
        write_text(line);
    }
    goto_xy(box_column, row);
    write_line("\xC0" + std::string(33, '\xC4') + "\xD9");
    write_line("");
    set_colours(15, 0);
    sleep_ms(500);
}
