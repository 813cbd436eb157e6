// Entry names: ASCII case folding for comparisons, and the safety test that
// keeps every written file an ordinary file inside the install folder.
#pragma once

#include <stddef.h>

// Lowers 'A'..'Z' in place, byte by byte, up to the first NUL. Double-byte
// characters are not recognised, so a trail byte in 'A'..'Z' is folded too;
// both sides of every comparison are folded the same way.
void FoldAsciiCase(char* text);

// 1 when the name cannot leave the folder it is joined to nor reach anything
// but a file: it does not begin with '\' or '/', holds no ':' and no byte
// below 0x20, has no component of dots alone (such as "..", which Windows
// also reaches as "..." or ".. "), and no component that Windows takes for a
// device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 in any letter case, with
// or without an extension). Components are split at '\' and '/', except a
// Shift_JIS trail byte 0x5C, which is part of a character.
int IsSafeEntryName(const char* name);
