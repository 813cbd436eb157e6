// The game's uninstall list, uninst.lst in the install folder: a text of
// lines ended by one NUL byte, the file's last byte.
#pragma once

#include <stdint.h>

// The largest list, closing NUL included, before and after the update; a
// larger list is left alone, and a list that would grow past it is not
// rewritten.
const uint32_t kMaxListSize = 1048576;

class SequentialFile;

// Reads the open list whole into text (kMaxListSize bytes). Returns its
// size, or 0 when it is not a text ended by its only NUL or does not fit.
uint32_t ReadList(SequentialFile& file, char* text);

// Appends "name\n" for each name that the text does not contain yet, the
// lines added so far included, and updates *length (the text without its
// NUL). Returns 0 when the list would grow past kMaxListSize.
int AppendMissingNames(char* text, uint32_t* length, const char* const* names);

// Appends each name that the list's text does not yet contain (as a
// substring, case-sensitive) as "name\n", and puts the new list in place:
// it is written to a file that this call creates beside the list (uninst.t00
// to uninst.t99, the first name that is free) and renamed over the list.
// writtenNames ends with a null pointer. Returns 1 when the list was
// rewritten in full, 0 otherwise; on 0 the list keeps its former content.
int UpdateUninstallList(const char* installFolder, const char* const* writtenNames);
