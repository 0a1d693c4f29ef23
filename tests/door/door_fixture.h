// A tiny host directory for the door's tests: a player file of three records
// and a drop file, with the visit in memory pointing at them.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "door/door.h"
#include "platform/bytes.h"
#include "tests/support/harness.h"

struct DoorWorld {
    std::string host;   // ends in '/'
};

/* A record image whose name and on-line flags tell the records apart. */
inline std::string record_bytes(int number)
{
    uint8_t bytes[player_record_size] = {};
    put_short_string(bytes, "Player " + std::to_string(number), 30);
    bytes[155] = 1;
    bytes[170] = 1;
    put_i32(bytes + 109, 1000 * (number + 1));
    return std::string(reinterpret_cast<const char*>(bytes), player_record_size);
}

/* A fresh visit of record 1 with a three-record player file in a new host directory. */
inline DoorWorld door_world(bool remote = true)
{
    harness_reset(remote);
    DoorWorld world{make_temp_dir()};
    write_file(world.host + "PLAYER.DAT", record_bytes(0) + record_bytes(1) + record_bytes(2));
    door_state.host_dir = world.host;
    door_state.player_file_path = world.host + "PLAYER.DAT";
    door_state.drop_file_path = world.host + "INFO.1";
    drop_info.player_number = 1;
    return world;
}

/* Record number of the world's player file as it is now. */
inline PlayerRecord stored_record(const DoorWorld& world, int number)
{
    std::string bytes = read_file(world.host + "PLAYER.DAT");
    PlayerRecord record;
    decode_player_record(reinterpret_cast<const uint8_t*>(bytes.data()) + number * player_record_size, record);
    return record;
}

/* The master side of a pseudo-terminal whose slave the door opens. */
struct Pty {
    int master = -1;
    std::string slave;
};

/* A fresh pseudo-terminal; the door opens its slave by name. */
inline Pty open_pty()
{
    Pty pty;
    pty.master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(pty.master);
    unlockpt(pty.master);
    pty.slave = ptsname(pty.master);
    return pty;
}

/* What the door has written to the pty so far. */
inline std::string drain(const Pty& pty)
{
    std::string bytes;
    char buffer[4096];
    struct pollfd p = {pty.master, POLLIN, 0};
    while (poll(&p, 1, 50) == 1 && (p.revents & POLLIN)) {
        ssize_t n = read(pty.master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}
