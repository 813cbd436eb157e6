// Entry names: ASCII case folding for comparisons, and the safety test that
// keeps every written file an ordinary file inside the install folder, under
// the very name the package lists.
#pragma once

#include <stddef.h>

// Lowers 'A'..'Z' in place, byte by byte, up to the first NUL. Double-byte
// characters are not recognised, so a trail byte in 'A'..'Z' is folded too;
// both sides of every comparison are folded the same way.
void FoldAsciiCase(char* text);

// Why IsSafeEntryName refuses a name, for the tools' messages; the first
// fault met, reading from the start, is the one given.
enum EntryNameFault {
  kNameSafe,
  kNameFromRoot,           // begins with '\' or '/'
  kNameEmptyComponent,     // empty, or a doubled or trailing separator
  kNameControlByte,        // a byte below 0x20
  kNameReservedCharacter,  // one of < > : " | ? * (':' also names a drive)
  kNameTrailingDotOrSpace, // a component ends in '.' or ' ', "." and ".." too
  kNameDevice,             // a component Windows opens as a device
};

// Components are split at '\' and '/', except a Shift_JIS trail byte 0x5C,
// which is part of a character (as a trail byte 0x7C is no '|'). A name is
// refused when Windows could not create it as a file in the install folder
// or would create another file than the one named: it begins with a
// separator, it or one of its components is empty, it holds a byte below
// 0x20 or one of < > : " | ? * as a character of its own, a component ends
// in a dot or a space (Windows drops them, so "..", "... " and ".. " reach
// the parent folder and "a." writes "a"), or a component is a device name
// (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 in any letter case, with or
// without an extension).
EntryNameFault EntryNameFaultOf(const char* name);

// 1 when EntryNameFaultOf finds no fault; the updater refuses the package of
// any other name before writing anything.
int IsSafeEntryName(const char* name);
