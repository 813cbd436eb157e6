// What an updater file would do to a folder as its install folder: the
// updater's own install loop, run with steps that decide and record what
// each step would do, writing nothing anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileio/sequential_file.h"
#include "package/package.h"
#include "tools/messages/messages.h"

namespace preview {

// What the updater does with one entry.
struct EntryAction {
  std::string name;      // UTF-8, for people
  std::string action;    // new, replaces, same content, cannot be written, mismatch, unreadable
  std::string detail;    // why it cannot be written, in the reader's language
  std::string inPlace;   // why it is written in place, not beside and moved in; empty when beside
  uint32_t size = 0;     // the entry's
  int64_t oldSize = -1;  // the file it replaces, when one stands there
  bool readOnly = false;
};

struct Report {
  std::vector<EntryAction> entries;  // up to and with the one the run stops at
  int64_t stopAt = -1;
  bool listTouched = false;          // every entry written: the uninstall list is updated
  std::vector<std::string> gained;   // its new lines, UTF-8
  std::string listProblem;           // why it cannot be updated, in the reader's language
  std::string listInPlace;           // why it is written in place; empty when beside
  uint32_t status = 0;
};

// What a preview cannot know, in one line (English; shown through Tr).
inline constexpr char kNotKnown[] =
    N_("not known here: whether another program holds a file open, and what a run with other rights (elevated) may "
       "write");

// Runs the install loop of the opened package against folder (a path of
// the host, UTF-8) and reports what it would do.
Report Run(SequentialFile& packageFile, const Package& package, const std::string& folder);

// The entry's stored name as the host's path below folder: split where the
// updater splits it, each component then named as the host names it.
std::string TargetPath(const std::string& folder, const char* storedName);

}  // namespace preview
