// What list, verify and preview report about an updater file, read once:
// the game it serves, its stub's icon, version information and elevation,
// its signature, its entries, its size and digest. Every string is kept as
// stored (the game's in Shift_JIS, the version's in UTF-8 as read); the
// renderers in facts_output.h show them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileio/sequential_file.h"
#include "package/package.h"
#include "package/verification.h"
#include "tools/game/game.h"
#include "tools/pe/resources.h"

namespace facts {

// The head of the updater file open at fd, where its stub lies: its first
// kPackageOffset bytes, fewer when it is shorter, none when it cannot be read.
std::vector<uint8_t> ReadHead(int fd);

// The game the file serves, from the game record in its head, as the
// updater reads it; or why none can be told: the stub cannot be read, it
// holds no record (problem None), or a record the updater cannot read.
struct GameFacts {
  bool known = false;
  game::Game game;
  bool stubRead = true;
  game::RecordProblem problem;
};
GameFacts GameOf(const std::vector<uint8_t>& head);

// The certificate table (an Authenticode signature) the stub names, where it
// names one, and what of the file it can cover: a signature covers the whole
// file but for itself, when it begins after the package and ends the file.
enum class Coverage {
  WholeFile,      // after the package, to the end of the file
  InsidePackage,  // damaged, or not this file's
  CutShort,       // it reaches excess bytes past the end of the file
  Uncovered,      // excess bytes after it are not covered
};
struct SignatureFacts {
  bool present = false;
  uint32_t offset = 0;
  uint32_t size = 0;
  Coverage coverage = Coverage::WholeFile;
  uint64_t excess = 0;
  bool coversAll = false;
};
// The signature named in head (a file's first bytes, as ReadHead gives them)
// of a file size bytes long whose package ends at end.
SignatureFacts SignatureOf(const std::vector<uint8_t>& head, uint64_t size, uint64_t end);

struct EntryFacts {
  std::string name;  // as stored: Shift_JIS
  uint32_t offset = 0;
  uint32_t size = 0;
  uint64_t position = 0;  // in the file
  // Once checked (Check): what the updater decides of it, and its
  // checksum as 16 hex digits, "" when its data cannot be read whole.
  VerifyOutcome outcome = NotListed;
  std::string checksum = {};
};

struct FileFacts {
  uint32_t dataAreaBase = 0;
  std::vector<EntryFacts> entries;
  GameFacts game;
  bool resourcesKnown = false;
  pe::ResourceSummary resources;
  std::string resourcesProblem;  // when not known
  uint64_t fileSize = 0;
  uint64_t entriesEnd = 0;  // where the last entry's data ends, as a file position
  SignatureFacts signature;
  std::string sha256;
};

// The facts of the updater file open at fd, fileSize bytes long, whose
// package the updater's reader read as package.
FileFacts FactsOf(int fd, uint64_t fileSize, const Package& package);

// Checks entry index of package, read from file, as the updater would
// against list, in pieces of at most piece bytes: its outcome and checksum.
void Check(SequentialFile& file, const Package& package, const VerificationList& list, uint32_t piece, size_t index,
           FileFacts* facts);

}  // namespace facts
