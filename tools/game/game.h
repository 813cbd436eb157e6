// The game an updater file serves, as its stub's game record holds it (see
// control/game_record.h): found, read, checked and rewritten by updpack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/messages/messages.h"

namespace game {

// The values of a record, as the updater reads them: Shift_JIS bytes.
struct Game {
  std::string brand;
  std::string title;
  std::string caption;
  std::string updaterMutex;
  std::string gameMutex;
};

bool operator==(const Game& a, const Game& b);

// What is wrong with the game records of an image: None, or why the
// updater could read none; Unended names the value that fills its room.
struct RecordProblem {
  enum Kind { None, MoreThanOne, EndsWithin, Unended } kind = None;
  const char* value = "";  // for Unended: "brand", "title", "caption", "updater-mutex", "game-mutex"
  bool operator==(const RecordProblem& other) const;
};
// The problem as a phrase after "the stub": "holds more than one game record".
std::string Describe(const RecordProblem& problem, Reader reader);

// Where in image (a PE file's first size bytes) the game record begins, or
// npos when the image holds none. Only the data the loader maps as the
// program's own is searched (pe::LoadedData), as the updater reads its record
// from there. An image with more than one, or a record that cannot be read,
// gives npos and says why in *problem (None otherwise).
const size_t npos = static_cast<size_t>(-1);
size_t FindRecord(const uint8_t* image, size_t size, Game* game, RecordProblem* problem);

// Where a value came from, for a problem with it: origins' entry for its
// option (a settings file's "FILE:LINE: game.brand"), else the option itself.
std::string OriginIn(const std::map<std::string, std::string>& origins, const char* option);

// What the publisher asks for, in UTF-8; an empty value keeps the stub's.
struct GameOptions {
  std::string brand;
  std::string title;
  std::string caption;
  std::string updaterMutex;
  std::string gameMutex;
  // Where a value came from when not from its option (--brand, ...): the
  // settings file's "FILE:LINE: game.brand", for the problems Apply reports.
  std::map<std::string, std::string> origins;
  std::string Origin(const char* option) const;
  bool Any() const;
};

// The game that options make of base (the stub's). A new title brings a
// caption, 「TITLE」 Updater ver 1.00, and mutex names with the title in ASCII
// capitals, as Quenlith's, unless they are given too. Each problem is one
// line in *problems, naming where the value came from.
Game Apply(const Game& base, const GameOptions& options, std::vector<std::string>* problems);

// Writes game (checked by Apply) into the record at record.
void WriteRecord(uint8_t* record, const Game& game);

}  // namespace game
