#include "fileio/whole_file.h"

#include <string.h>

#include "fileio/sequential_file.h"
#include "platform/shift_jis.h"

namespace {

// The length of the target's folder with its separator: the new file goes
// there. The walk goes by character: a trail byte may be 0x5C.
size_t FolderLength(const char* path) {
  size_t length = 0;
  for (const char* p = path; *p != '\0'; p += ShiftJisCharLength(p)) {
    if (*p == '\\' || *p == '/') length = static_cast<size_t>(p - path) + 1;
  }
  return length;
}

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Whether name, which the search matched to the family's pattern (where a
// '?' may also match nothing at the end), is one of the family of length
// bytes: two digits at its end.
bool IsFamilyName(const char* name, size_t length) {
  return IsDigit(name[length - 2]) && IsDigit(name[length - 1]) && name[length] == '\0';
}

// Removes what a killed run left in the folder of newPath (folder bytes
// long): the regular files of the family, save those that the text named
// (when given) names. A link, a folder or a special file under such a name
// stays, and nothing is removed through a link. Leaves newPath holding the
// folder and some name of the family.
void ClearLeftovers(char* newPath, size_t folder, const char* firstName, size_t length, const char* named) {
  memcpy(newPath + folder, firstName, length + 1);
  newPath[folder + length - 2] = '?';
  newPath[folder + length - 1] = '?';
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(newPath, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (IsFamilyName(found.cFileName, length) && !(named && strstr(named, found.cFileName)) &&
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) ==
            0) {
      memcpy(newPath + folder, found.cFileName, length);
      DeleteFileA(newPath);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

int NewFileFits(const char* targetPath, const char* firstName) {
  return FolderLength(targetPath) + strlen(firstName) < MAX_PATH;
}

namespace {

// What became of the new file.
enum NewFile { kMade, kNotMade, kFailed };

// Opens a new file under the first free name of the family, whose path it
// leaves in newPath. A name that is taken moves on to the next. kNotMade
// where the file cannot be made at all there: its path does not fit, the
// folder refuses new files, or the disk has no room for one more.
NewFile CreateNewFile(SequentialFile& file, char* newPath, const char* targetPath, const char* firstName,
                      const char* named) {
  size_t folder = FolderLength(targetPath);
  size_t length = strlen(firstName);
  // As NewFileFits.
  if (folder + length >= MAX_PATH) return kNotMade;
  memcpy(newPath, targetPath, folder);
  ClearLeftovers(newPath, folder, firstName, length, named);
  memcpy(newPath + folder, firstName, length + 1);
  for (int candidate = 0; candidate < kReplacementCandidates; ++candidate) {
    SetReplacementCandidate(newPath + folder, static_cast<uint32_t>(length), candidate);
    if (file.OpenNew(newPath)) return kMade;
    DWORD error = GetLastError();
    // A name still there (a file whose deletion another program holds up)
    // is taken; access denied on a free one is the folder's refusal.
    bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                 (error == ERROR_ACCESS_DENIED && GetFileAttributesA(newPath) != INVALID_FILE_ATTRIBUTES);
    if (taken) continue;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_DISK_FULL) return kNotMade;
    return kFailed;
  }
  return kFailed;
}

// Writes the data to the open file in one call, flushes it when durable and
// closes it: 1 when all of it was written.
int WriteAndClose(SequentialFile& file, const void* data, uint32_t size, DWORD how) {
  int written = file.Write(data, size) == size && (!(how & kReplaceDurable) || file.Flush());
  // A close that fails may have lost data that was still buffered.
  return file.Close() != 0 && written;
}

// Writes the data to a new file and closes it; kMade with its path in
// newPath. Otherwise the file, if this call created one, is deleted again.
NewFile WriteNewFile(char* newPath, const char* targetPath, const void* data, uint32_t size, const char* firstName,
                     DWORD how) {
  SequentialFile file;
  NewFile made = CreateNewFile(file, newPath, targetPath, firstName,
                               how & kReplaceKeepNamed ? static_cast<const char*>(data) : nullptr);
  if (made != kMade || WriteAndClose(file, data, size, how)) return made;
  DeleteFileA(newPath);
  return kFailed;
}

// Where no new file can be made: the target itself is opened for writing
// (created or emptied), written in one call and closed.
int WriteInPlace(const char* targetPath, const void* data, uint32_t size, DWORD how) {
  if (how & kReplaceReadOnly) SetFileAttributesA(targetPath, FILE_ATTRIBUTE_NORMAL);
  SequentialFile file;
  return file.OpenWrite(targetPath) && WriteAndClose(file, data, size, how);
}

// Whether a refused replace may be another program's passing hold: a sharing
// or lock violation is one, and so is a replaced file that could not be
// moved away (both files then stand as they were); access denied is one
// unless the target's own attributes explain it (a folder or a read-only
// file stays so however long the wait), as when a scanner holds a file that
// is being deleted.
int MayPass(DWORD error, DWORD attributes) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED) {
    return 1;
  }
  return error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// A target that is a file keeps what it was (its security, creation time,
// streams and the spelling of its name): ReplaceFileA swaps in the new
// content. A missing target, or a link, gets the new file by a rename.
int MoveOver(const char* newPath, const char* targetPath, bool keepTarget, DWORD how) {
  DWORD flags = MOVEFILE_REPLACE_EXISTING | (how & kReplaceDurable ? MOVEFILE_WRITE_THROUGH : 0);
  for (int tries = 1;; ++tries) {
    if (keepTarget ? ReplaceFileA(targetPath, newPath, nullptr, kReplaceFileFlags, nullptr, nullptr)
                   : MoveFileExA(newPath, targetPath, flags)) {
      return 1;
    }
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesA(targetPath);
    // A replace that moved the target away but could not move the new file
    // in leaves no target: the whole new file takes the name.
    if (keepTarget && attributes == INVALID_FILE_ATTRIBUTES) {
      keepTarget = false;
      continue;
    }
    if (tries == kReplaceTries || !MayPass(error, attributes)) return 0;
    Sleep(kReplacePause);
  }
}

// The new file, written and closed, takes the target's place. On 0 the
// target keeps its attributes and the new file is deleted.
int PutInPlace(const char* newPath, const char* targetPath, DWORD keptAttributes, DWORD how) {
  DWORD attributes = GetFileAttributesA(targetPath);
  bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  bool link = exists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  // A folder, or a device, is never replaced by a file.
  bool placed = !(exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)));
  DWORD kept = exists && !link ? attributes & keptAttributes : 0;
  if (placed && kept != 0) placed = SetFileAttributesA(newPath, kept) != 0;
  // A link's own attributes are not a file's to reset.
  bool reset = placed && exists && !link && (how & kReplaceReadOnly);
  if (reset) SetFileAttributesA(targetPath, FILE_ATTRIBUTE_NORMAL);
  if (placed && MoveOver(newPath, targetPath, exists && !link, how)) return 1;
  if (reset) SetFileAttributesA(targetPath, attributes);
  DeleteFileA(newPath);
  return 0;
}

}  // namespace

int ReplaceWholeFile(const char* targetPath, const void* data, uint32_t size, const char* firstName,
                     DWORD keptAttributes, DWORD how) {
  char newPath[MAX_PATH];
  NewFile made = WriteNewFile(newPath, targetPath, data, size, firstName, how);
  if (made == kNotMade) return WriteInPlace(targetPath, data, size, how);
  return made == kMade && PutInPlace(newPath, targetPath, keptAttributes, how);
}
