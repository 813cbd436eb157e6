// Where updpack finds the updater image when no --stub is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/game/game.h"
#include "tools/platform/host.h"

struct StubSearch {
  std::string found;   // empty when no place holds a file
  std::string places;  // every place looked at, in order, for messages
};

// Looks, from the tool's own folder, in the installed data folder, then in the
// build tree's windows folder, then beside the tool.
StubSearch FindStub();

// The stub: given, or when given is empty the one FindStub finds, read whole,
// and made the game's that options name (none: as it is). Refuses
// (std::runtime_error; each problem one line) one that is not a 32-bit x86
// Windows GUI image of at most kPackageOffset bytes whose headers and
// sections end there, a damaged game record, and options that the record
// cannot take; warns when it holds neither a game record nor the updater's
// mutex name. *info identifies the file it came from.
std::vector<uint8_t> LoadStub(const std::string& given, const game::GameOptions& options, host::FileFacts* info);
