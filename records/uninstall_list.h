// The game's uninstall list, uninst.lst in the install folder: a text of
// lines ended by one NUL byte, the file's last byte.
#pragma once

#include <stdint.h>
#include <string.h>

#include "fileio/sequential_file.h"
#include "fileio/whole_file.h"

// The largest list, closing NUL included, before and after the update; a
// larger list is left alone, and a list that would grow past it is not
// rewritten.
const uint32_t kMaxListSize = 1048576;

// The list's name in the install folder.
const char kUninstallListName[] = "uninst.lst";

// The new list is written beside the old one and put in its place only when
// complete, so that a failed write never leaves a cut list behind. Its file is
// one that the run creates, under the first free name of uninst.t00 to
// uninst.t99. A regular file under one of these names that the new list does
// not name is a leftover of a crashed run and is removed first; a package
// entry (which the list names), a link or a folder under one is never
// written through, reused or removed. The names are no longer than the
// list's own, so any folder that can hold the list can hold them.
const char kTempListName[] = "uninst.t00";

// The new list takes over the old one's hidden, system and archive
// attributes; a read-only list is not replaced.
const DWORD kKeptListAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The list's rules, inline: the updater calls each once, and the tools'
// preview applies them to a folder without writing.

// Reads the open list whole into text (kMaxListSize bytes). Returns its
// size, or 0 when it is not a text ended by its only NUL or does not fit.
inline uint32_t ReadList(SequentialFile& file, char* text) {
  // The high word counts too: a list of 4 GiB and 9 bytes is not 9 bytes.
  uint32_t sizeHigh = 0;
  uint32_t size = file.GetSize(&sizeHigh);
  if (sizeHigh != 0 || size == 0 || size > kMaxListSize) return 0;
  if (file.Read(text, size) != size) return 0;
  if (memchr(text, '\0', size) != text + size - 1) return 0;
  return size;
}

// Appends "name\n" for each name that the text does not contain yet, the
// lines added so far included, and updates *length (the text without its
// NUL). Returns 0 when the list would grow past kMaxListSize.
inline int AppendMissingNames(char* text, uint32_t* length, const char* const* names) {
  uint32_t end = *length;
  for (; *names != nullptr; ++names) {
    const char* name = *names;
    // An empty name is found in every text, so it is never added.
    if (strstr(text, name) != nullptr) continue;
    size_t nameLength = strlen(name);
    // Room needed: the name, its line feed and the closing NUL
    // (end + nameLength + 2 <= kMaxListSize, with end < kMaxListSize).
    if (nameLength >= kMaxListSize - 1 - end) return 0;
    memcpy(text + end, name, nameLength);
    end += static_cast<uint32_t>(nameLength);
    text[end++] = '\n';
    text[end] = '\0';
  }
  *length = end;
  return 1;
}

// Appends each name that the list's text does not yet contain (as a
// substring, case-sensitive) as "name\n", and puts the new list in place:
// it is written to a file that this call creates beside the list (uninst.t00
// to uninst.t99, the first name that is free), flushed, given the old list's
// kept attributes and renamed over the list.
// writtenNames ends with a null pointer. Returns 1 when the list was
// rewritten in full, 0 otherwise; on 0 the list keeps its former content.
int UpdateUninstallList(const char* installFolder, const char* const* writtenNames);
