// What an updater file packs, decided once for every mode: files and folders
// as given (an update from an empty release), or the new release's changes
// from the old one. Files are entries named by their path with '\' between
// the parts; what the updater could not carry out on a player's machine is
// refused here instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/packwriter/package_writer.h"
#include "tools/plan/request.h"

enum class ReleaseChange { New, Changed, Removed, Excluded };

struct ReleaseFile {
  ReleaseChange change;
  std::string path;    // as shown: relative with a base, else as found; a folder ends in '/'
  std::string detail;  // with several bases: which it is new to, changed from, the same in
};

struct ReleaseDiff {
  std::vector<ReleaseFile> files;               // what was decided; unchanged files are not listed
  std::vector<std::string> notes;               // said but not refused ("note: ..."), silenced by -q
  std::vector<std::string> warnings;            // said but not refused ("warning: ...")
  std::vector<std::string> problems;            // each refuses the update, one line each
  std::vector<packwriter::InputEntry> entries;  // what to pack, each held to the file decided on
  std::vector<std::string> roots;               // every folder read: the output may lie in none
  std::vector<std::pair<std::string, host::FileFacts>> read;  // every file read: the output may be none
};

// "new", "changed", "removed" or "excluded": JSON's words, never translated.
const char* ChangeName(ReleaseChange change);

// Walks the inputs (and the base) and decides. Throws std::runtime_error
// only when a folder cannot be read; everything else that is refused lands
// in problems.
ReleaseDiff CompareReleases(const plan::Request& options);

// Decides, prints the decisions and what is said (notes not when quiet), and
// returns the diff; throws std::runtime_error after one line per problem.
ReleaseDiff DecideEntries(const plan::Request& options, bool quiet);
