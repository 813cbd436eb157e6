/*
 * Gives the record its default values, Quenlith's game, starting with the magic.
 */
#include "control/game_record.h"

const GameRecord kGame = {
    GAME_RECORD_MAGIC,
    "Ormica",
    "Quenlith",
    "「Quenlith」 Updater ver 1.00",
    "Updater for QUENLITH is executing.",
    "Ferrowin for QUENLITH is executing.",
};
