// The tools' side of the entry-name rule. The updater's own check
// (EntryNameFaultOf) decides what a package may hold; this file adds only
// what the tool alone can see: the conversion from UTF-8 to Shift_JIS, names
// that differ in letter case alone, the number of entries that fit. Every
// command words a fault with Describe, so a fault reads the same in each.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "package/names.h"

namespace names {

enum class Fault {
  kNone,
  kUpdaterRefuses,  // EntryNameFaultOf gives `updater`
  kNulByte,         // a NUL inside would cut the name short in its field
  kTooLong,         // more than kMaxEntryName bytes as stored
  kNoShiftJis,      // a character Shift_JIS cannot hold
  kNotShiftJis,     // stored bytes that read as no Shift_JIS text
  kSeparator,       // a '\' or '/' of its own inside one part of a path
  kCaseTwin,        // another entry's name but for letter case
};

struct NameFault {
  Fault fault = Fault::kNone;
  EntryNameFault updater = kNameSafe;
  // kSeparator, and kUpdaterRefuses for a reserved character: the byte, and
  // whether only the conversion to Shift_JIS made it.
  char byte = 0;
  bool converted = false;
  size_t length = 0;  // kTooLong: bytes as stored
  std::string name;   // kTooLong: the name, shown; kCaseTwin: the other name, shown

  bool ok() const { return fault == Fault::kNone; }
};

// The entry name of a file at path, a UTF-8 path relative to the release
// with '/' between its parts, stored in *stored: each part in Shift_JIS,
// joined by '\'. Each part is checked as converted, where a separator would
// split it: U+00A5 YEN SIGN, for one, becomes 0x5C, a backslash, while the
// trail byte 0x5C of a character such as 表 (95 5C) stays part of it.
NameFault StoredNameOf(const std::string& path, std::string* stored);

// A name as a package holds it, Shift_JIS bytes: the updater's own check,
// then what the tool needs to show or write it (valid Shift_JIS, a field
// with room for its NUL).
NameFault CheckStored(const std::string& stored);

// The rest of a line about a name at fault ("the name ..."), in the one
// wording every command uses.
std::string Describe(const NameFault& fault);

// name as the updater compares names: ASCII letters lowered, byte by byte.
std::string Folded(std::string name);

// Names already taken, compared as Windows compares them: ASCII letters
// without case, as the updater folds them.
class CaseTwins {
 public:
  // kCaseTwin, naming the earlier one, when stored folds to a name taken;
  // otherwise stored is taken, shown as shown.
  NameFault Take(const std::string& stored, const std::string& shown);

 private:
  std::map<std::string, std::string> taken_;  // folded -> shown
};

// The files that fit one package, beside the verification list or without it.
size_t MaxFiles(bool verificationList);

// "too many <what>: <count>, at most <n> fit ...", or empty when count fits;
// what is already in the reader's language.
std::string TooMany(const char* what, size_t count, bool verificationList);

}  // namespace names
