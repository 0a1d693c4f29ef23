/* The host game every post office test runs in. */

#include "tests/post/post_fixture.h"

#include <cstdint>
#include <string>

#include "platform/bytes.h"

/* One 236-byte record with only the fields the post office reads. */
static std::string player_bytes(const std::string& name, uint8_t sex, uint8_t online)
{
    // Zeroing the record first leaves every byte not set below at 0, so records differ only in
    // name, sex and on-line flag.
    uint8_t bytes[player_record_size] = {};
    put_short_string(bytes, name, player_name_capacity);
    bytes[162] = sex;
    bytes[170] = online;
    // The length is given because the record is full of zero bytes; built from the pointer alone,
    // the string would end at the first of them.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void PostWorld::SetUp()
{
    harness_reset();
    host = make_temp_dir();
    module = make_temp_dir();
    door_state.host_dir = host;
    door_state.module_dir = module;
    drop_info.player_number = 0;
    drop_info.handle = "Coral";
    // A record's place in the file is the player's number, so this order fixes the cast; it must
    // be written before the working copy is opened below.
    write_file(host + "Player.dat", player_bytes("Coral", 5, 0) + player_bytes("Bill", 0, 1) + player_bytes("X", 0, 0) +
                                        player_bytes("Marina", 5, 0));
    open_player_copy();
}

void PostWorld::TearDown()
{
    close_player_copy();
}

void play(const std::string& keys, const std::function<void()>& action)
{
    harness_keys(keys);
    EXPECT_NO_THROW(action()) << "the keys ran out: the caller was still being asked for more";
}

std::string letter(const std::string& sender, const std::string& text)
{
    // Nothing is added after text, so a caller ends its last line with "\r\n" itself.
    return sender + "\r\n" + text;
}
