// What an updater file packs, decided once for every mode: files and folders
// as given (an update from an empty release), or the new release's changes
// from each old one. Files are entries named by their path with '\' between
// the parts; what the updater could not carry out on a player's machine is
// refused here, so that writing the package decides nothing again.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/packwriter/package_writer.h"
#include "tools/plan/request.h"
#include "tools/platform/host.h"

namespace plan {

enum class Change { New, Changed, Removed, Excluded };

struct Decision {
  Change change;
  std::string path;  // as shown: relative with a base, else as found; a folder ends in '/'
  // With several bases, their labels: those the file is new to, changed
  // from, the same in; of a removed file, those that hold it. Empty with one.
  std::vector<std::string> newTo = {}, changedFrom = {}, sameIn = {}, heldBy = {};
};

struct Plan {
  std::vector<Decision> decisions;              // unchanged files are not listed
  std::vector<std::string> notes;               // said but not refused ("note: ..."), silenced by -q
  std::vector<std::string> warnings;            // said but not refused ("warning: ...")
  std::vector<std::string> problems;            // each refuses the update, one line each
  std::vector<packwriter::InputEntry> entries;  // what to pack, each held to the file decided on
  std::vector<std::string> roots;               // every folder read: the output may lie in none
  std::vector<std::pair<std::string, host::FileFacts>> read;  // every file read: the output may be none
};

// "new", "changed", "removed" or "excluded": JSON's words, never translated.
const char* ChangeName(Change change);

// Walks the request's folders and decides. Throws std::runtime_error only
// when a folder or a file compared cannot be read; everything else that is
// refused lands in problems.
Plan MakePlan(const Request& request);

}  // namespace plan
