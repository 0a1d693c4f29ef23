/* oqua: the game door, started by the host game with the node and its directory. */

#include "game/game.h"

int main(int argc, char** argv)
{
    return game_main(argc, argv);
}
