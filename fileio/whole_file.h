// A file replaced whole: the new content goes to a file that this call
// creates beside the target, and that file takes the target's place in one
// step, the target keeping what it was (its rights, creation time, streams,
// the spelling of its name). Whatever stops it leaves the target as it was
// or wholly new, never cut; a failure leaves no new file behind. Only where
// no new file can be made there is the target written in place.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// The new file's names form a family: its first name, whose last two bytes
// are "00", then the same with 01 and on up to 99. Before a new file is
// made, the regular files of the family in its folder, left by a killed
// run, are removed (see kReplaceKeepNamed); then the first free name is taken (CREATE_NEW): a link
// or a folder under a name of the family is never written through, reused
// or removed.
const int kReplacementCandidates = 100;

// Turns name, a copy of a family's first name of length bytes, into its
// candidate (0 to kReplacementCandidates - 1).
inline void SetReplacementCandidate(char* name, uint32_t length, int candidate) {
  name[length - 2] = static_cast<char>('0' + candidate / 10);
  name[length - 1] = static_cast<char>('0' + candidate % 10);
}

// How a replace goes, or-ed together:
// kReplaceReadOnly: the target's attributes are reset first, so that a
// read-only target is replaced too (on failure they are put back); without
// it a read-only target is refused.
// kReplaceDurable: the new file is flushed before it takes the name, and a
// rename written through (ReplaceFileA has no such flag).
// kReplaceKeepNamed: the data is a text of file names ended by its NUL, as
// the uninstall list is; a file of the family that it names is the game's
// (a package entry may bear such a name), not a leftover, and is kept.
const DWORD kReplaceReadOnly = 1;
const DWORD kReplaceDurable = 2;
const DWORD kReplaceKeepNamed = 4;

// How long a replace that another program holds up (a scanner opening the new
// file as it is closed) is tried again: kReplaceTries tries, kReplacePause
// milliseconds apart.
const int kReplaceTries = 20;
const DWORD kReplacePause = 100;

// The flags of the replace that keeps the target: what of the target's
// security or attributes cannot be carried over does not stop it.
const DWORD kReplaceFileFlags = 0x2 | 0x4;  // REPLACEFILE_IGNORE_MERGE_ERRORS, REPLACEFILE_IGNORE_ACL_ERRORS

// Whether the new file of firstName's family beside targetPath has a path
// that fits MAX_PATH.
int NewFileFits(const char* targetPath, const char* firstName);

// Replaces the file at targetPath (created when absent) by size bytes of
// data. The new file is made in the target's own folder under the family of
// firstName, and takes over the target's attributes of keptAttributes. how
// holds the kReplace flags. Where the new file cannot be made (its path
// does not fit, the folder refuses new files, no room for one more file),
// the target is written in place: opened for writing (created or emptied),
// one write, closed; the read-only reset of kReplaceReadOnly comes first,
// and a read-only target is refused without it. A new file that cannot be
// written whole (a full disk) stops it, with the target untouched. Returns
// 1 when the target now holds the data; 0 otherwise, the target then as it
// was, save that a failed write in place may have cut it.
int ReplaceWholeFile(const char* targetPath, const void* data, uint32_t size, const char* firstName,
                     DWORD keptAttributes, DWORD how);
