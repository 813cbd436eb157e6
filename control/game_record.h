// The game an updater serves: the registry key that names its install folder
// (Software\<brand>\<title>), the caption of its boxes, and the names of its
// two mutexes. The updater reads them from this record in its own image, and
// updpack finds the record there by its magic and rewrites it to make the
// updater another game's, so its layout is fixed:
//
//   offset  size  field
//        0    16  magic "QuenlithGame\0\0\x01\0" (\x01: the layout's version)
//       16    64  brand          Shift_JIS, NUL-terminated, the rest of the room NUL
//       80    64  title          likewise
//      144   128  caption        likewise
//      272   128  updaterMutex   likewise; held while an updater runs
//      400   128  gameMutex      likewise; held by the game's own programs
//      528        end
//
// The default is Quenlith's. The texts are compiled to Shift_JIS.
#pragma once

#include <stddef.h>

const size_t kGameMagicSize = 16;
const size_t kGameBrandRoom = 64;
const size_t kGameTitleRoom = 64;
const size_t kGameCaptionRoom = 128;
const size_t kGameMutexRoom = 128;

struct GameRecord {
  char magic[kGameMagicSize];
  char brand[kGameBrandRoom];
  char title[kGameTitleRoom];
  char caption[kGameCaptionRoom];
  char updaterMutex[kGameMutexRoom];
  char gameMutex[kGameMutexRoom];
};

static_assert(sizeof(GameRecord) == 528, "the record's layout is fixed");

// The magic spelt out once. In an updater image the record alone holds it.
#define GAME_RECORD_MAGIC "QuenlithGame\0\0\x01"

// Defined apart from every user, so that the compiler cannot fold the
// values into the code: they must stay in the record, where updpack writes.
extern const GameRecord kGame;
