/*
 * Turns entry names into the Shift_JIS form the updater stores, and checks them with the updater's
 * own rule plus what only the tool can see: conversion failures, separators made by conversion,
 * length, case twins and entry counts. StoredNameOf and CheckStored both end in UpdaterVerdict and
 * then TooLong, so the updater's refusal is reported before length. Describe and UpdaterReason
 * turn any NameFault into the one wording. CaseTwins keeps folded names in a map, so each name is
 * checked against every name taken before it.
 */
#include "tools/names/entry_names.h"

#include <algorithm>
#include <cstring>

#include "package/package_format.h"
#include "platform/shift_jis.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace names {

namespace {

// The first character of its own in text that is one of set, or NUL: trail
// bytes are parts of characters.
char FirstOf(const std::string& text, const char* set) {
  // Steps a whole character at a time, so the trail byte 0x5C of a two-byte character is passed
  // over with its lead byte and never matched as a backslash.
  for (const char* p = text.c_str(); *p != '\0'; p += ShiftJisCharLength(p)) {
    if (ShiftJisCharLength(p) == 1 && std::strchr(set, *p) != nullptr) return *p;
  }
  return '\0';
}

// The updater's verdict on stored; for a reserved character, which one, and
// whether utf8 (the name before conversion, when there is one) lacks it.
NameFault UpdaterVerdict(const std::string& stored, const std::string* utf8) {
  NameFault verdict;
  // EntryNameFaultOf takes a C string, so it sees stored only up to its first NUL.
  verdict.updater = EntryNameFaultOf(stored.c_str());
  if (verdict.updater == kNameSafe) return verdict;
  verdict.fault = Fault::kUpdaterRefuses;
  if (verdict.updater == kNameReservedCharacter) {
    verdict.byte = FirstOf(stored, "<>:\"|?*");
    // True only when the UTF-8 name lacks the byte, which means the conversion produced it; with
    // no UTF-8 name it stays false.
    verdict.converted = utf8 != nullptr && utf8->find(verdict.byte) == std::string::npos;
  }
  return verdict;
}

NameFault TooLong(const std::string& stored, const std::string& shown) {
  NameFault fault;
  // The limit is inclusive: a name of exactly kMaxEntryName bytes passes.
  if (stored.size() <= kMaxEntryName) return fault;
  fault.fault = Fault::kTooLong;
  fault.length = stored.size();
  fault.name = shown;
  return fault;
}

std::string UpdaterReason(const NameFault& fault) {
  switch (fault.updater) {
    case kNameSafe: break;
    case kNameFromRoot: return Tr("it begins with a folder separator and would leave the install folder");
    case kNameEmptyComponent: return Tr("it or a part of it is empty (a doubled or trailing separator)");
    case kNameControlByte: return Tr("it holds a control character");
    case kNameReservedCharacter:
      return fault.converted ? Say("it holds '{1}' once converted to Shift_JIS (code page 932), which Windows does "
                                   "not allow in file names",
                                   std::string(1, fault.byte))
                             : Say("it holds '{1}', which Windows does not allow in file names", std::string(1, fault.byte));
    case kNameTrailingDotOrSpace:
      return Tr("a part of it ends in a dot or a space, which Windows drops: another file would be written "
                "(\"..\" reaches the folder above)");
    case kNameDevice: return Tr("it names a device such as CON, where nothing would be stored");
  }
  return "";
}

}  // namespace

std::string Folded(std::string name) {
  // On an empty string, &name[0] points at the terminating NUL.
  FoldAsciiCase(&name[0]);
  return name;
}

NameFault StoredNameOf(const std::string& path, std::string* stored) {
  NameFault fault;
  std::string shown;
  stored->clear();
  // Looping while start <= size keeps empty parts, so the updater's check still sees them: "a//b"
  // is stored as a, two backslashes, b, and an empty path gives one empty part.
  for (size_t start = 0, end; start <= path.size(); start = end + 1) {
    end = std::min(path.find('/', start), path.size());
    std::string part = path.substr(start, end - start);
    auto storedPart = host::Utf8ToShiftJis(part);
    if (!storedPart) {
      fault.fault = Fault::kNoShiftJis;
      return fault;
    }
    // Searched in the converted bytes, since Shift_JIS can produce a separator the UTF-8 part did
    // not hold.
    char separator = FirstOf(*storedPart, "\\/");
    if (separator != '\0') {
      fault.fault = Fault::kSeparator;
      fault.byte = separator;
      fault.converted = part.find(separator) == std::string::npos;
      return fault;
    }
    *stored += (start == 0 ? "" : "\\") + *storedPart;
    shown += (start == 0 ? "" : "\\") + part;
  }
  // The updater's check runs on the whole joined name, and only a name it accepts is measured.
  fault = UpdaterVerdict(*stored, &path);
  return fault.ok() ? TooLong(*stored, shown) : fault;
}

NameFault CheckStored(const std::string& stored) {
  NameFault fault;
  // Checked first because a NUL would hide the bytes after it from EntryNameFaultOf.
  if (stored.find('\0') != std::string::npos) {
    fault.fault = Fault::kNulByte;
    return fault;
  }
  // With no UTF-8 form, a reserved character is always reported as not converted.
  fault = UpdaterVerdict(stored, nullptr);
  if (!fault.ok()) return fault;
  auto utf8 = host::ShiftJisToUtf8(stored);
  if (!utf8) {
    fault.fault = Fault::kNotShiftJis;
    return fault;
  }
  // The UTF-8 form is only needed as the name a kTooLong fault shows.
  return TooLong(stored, *utf8);
}

std::string Describe(const NameFault& fault) {
  switch (fault.fault) {
    case Fault::kNone: break;
    case Fault::kUpdaterRefuses: return Say("the name is one the updater refuses: {1}", UpdaterReason(fault));
    case Fault::kNulByte: return Tr("the name holds a NUL byte");
    case Fault::kTooLong:
      return Say("the entry name \"{1}\" is {2} bytes long in Shift_JIS, at most {3} fit", fault.name,
                 std::to_string(fault.length), std::to_string(kMaxEntryName));
    case Fault::kNoShiftJis: return Tr("the name cannot be written in Shift_JIS (code page 932)");
    case Fault::kNotShiftJis: return Tr("the name is not valid Shift_JIS");
    case Fault::kSeparator:
      return fault.converted ? Say("the name holds '{1}' once converted to Shift_JIS (code page 932), which Windows "
                                   "reads as a folder separator",
                                   std::string(1, fault.byte))
                             : Say("the name holds '{1}', which Windows reads as a folder separator",
                                   std::string(1, fault.byte));
    case Fault::kCaseTwin:
      return Say("the same entry name as {1} once letter case is ignored, as Windows ignores it", fault.name);
  }
  return "";
}

NameFault CaseTwins::Take(const std::string& stored, const std::string& shown) {
  NameFault fault;
  // emplace leaves the map alone when the folded key is already there and returns that entry, so
  // the first shown name is kept, and every later twin names it.
  auto earlier = taken_.emplace(Folded(stored), shown);
  if (!earlier.second) {
    fault.fault = Fault::kCaseTwin;
    fault.name = earlier.first->second;
  }
  return fault;
}

// The verification list takes one entry slot, since Plan in the writer places it first:
// MaxFiles(true) is kMaxEntries minus 1.
size_t MaxFiles(bool verificationList) { return kMaxEntries - (verificationList ? 1 : 0); }

std::string TooMany(const char* what, size_t count, bool verificationList) {
  // A count equal to the limit fits.
  if (count <= MaxFiles(verificationList)) return "";
  std::string counted = std::to_string(count), most = std::to_string(MaxFiles(verificationList));
  return verificationList ? Say("too many {1}: {2}, at most {3} fit besides the verification list", what, counted, most)
                          : Say("too many {1}: {2}, at most {3} fit", what, counted, most);
}

}  // namespace names
