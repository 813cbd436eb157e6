// A file replaced whole: the new content goes to a file that this call
// creates beside the target, and that file takes the target's name in one
// step. Whatever stops it leaves the target as it was or wholly new, never
// cut; a failure leaves no new file behind.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// The new file's names form a family: its first name, whose last two bytes
// are "00", then the same with 01 and on up to 99. The first free one is
// taken (CREATE_NEW): whatever stands under a taken name, a leftover of a
// killed run, a link or a file of the user's, is never written through,
// reused or removed.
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
// kReplaceDurable: the new file is flushed before it takes the name, and the
// rename written through.
const DWORD kReplaceReadOnly = 1;
const DWORD kReplaceDurable = 2;

// How long a replace that another program holds up (a scanner opening the new
// file as it is closed) is tried again: kReplaceTries tries, kReplacePause
// milliseconds apart.
const int kReplaceTries = 20;
const DWORD kReplacePause = 100;

// Replaces the file at targetPath (created when absent) by size bytes of
// data. The new file is made in the target's own folder under the family of
// firstName, and takes over the target's attributes of keptAttributes. how
// holds the kReplace flags. Returns 1 when the target now holds the data; 0
// otherwise, the target then as it was.
int ReplaceWholeFile(const char* targetPath, const void* data, uint32_t size, const char* firstName,
                     DWORD keptAttributes, DWORD how);
