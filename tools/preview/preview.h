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
#include "tools/platform/host.h"

namespace preview {

// What the updater does with one entry.
enum class Action { New, Replaces, SameContent, CannotBeWritten, Mismatch, Unreadable };

// Why the updater could not write an entry's file, or put a new uninstall
// list in place: what stands in the way, and the folder or file it is about.
// Also why a file is written in place: what keeps its new file from being
// made beside it (NewPathTooLong, MayNotCreateIn or NoRoom).
struct Obstacle {
  enum Kind {
    None,
    FileWhereFolder,    // a file of this update stands where the folder subject would be
    FolderMissing,      // the folder subject is missing (the updater creates none)
    NotAFolder,         // subject is not a folder
    FolderInPlace,      // a folder stands in the file's place
    NotRegular,         // facts: what stands in the file's place
    MayNotWrite,        // the user may not write the file
    MayNotReplaceIn,    // the user may not replace the file in its folder
    MayNotCreateIn,     // the user may not create files in the folder subject
    NoRoom,             // the file system of the folder subject has no room for one more file
    PathTooLong,        // the file's path in the install folder would not fit the updater's buffer
    NewPathTooLong,     // the path of the new file subject (its family's first name) would not fit
    NoFreeName,         // every name for the new file is taken
    ListCannotOpen,     // failure: why the list cannot be opened (the updater creates none)
    ListUnreadable,     // the list cannot be read (the updater creates none)
    ListUnfit,          // empty, not ended by its one NUL byte, or too large
    ListWouldOverflow,  // the names would make it too large
    ListReadOnly,       // the updater does not replace a read-only list
    ListNoFreeName,     // every name for the new list is taken
  } kind = None;
  std::string subject = {};
  host::FileFacts facts = {};
  host::OpenFailure failure = {};
};

struct EntryAction {
  std::string name;      // UTF-8, for people
  Action action = Action::New;
  Obstacle obstacle;     // why it cannot be written
  Obstacle inPlace;      // what keeps its new file from being made beside it: written in place; None when beside
  uint32_t size = 0;     // the entry's
  int64_t oldSize = -1;  // the file it replaces, when one stands there
  bool readOnly = false;
};

struct Report {
  std::vector<EntryAction> entries;  // up to and with the one the run stops at
  int64_t stopAt = -1;
  bool listTouched = false;          // every entry written: the uninstall list is updated
  std::vector<std::string> gained;   // its new lines, UTF-8
  Obstacle listProblem;              // why it cannot be updated
  Obstacle listInPlace;              // what keeps the new list from being made beside it; None when beside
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
