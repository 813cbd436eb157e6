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

// Opens a new file under the first free name of the family, whose path it
// leaves in newPath. A name that is taken moves on to the next; any other
// refusal would meet every candidate alike.
int CreateNewFile(SequentialFile& file, char* newPath, const char* targetPath, const char* firstName) {
  size_t folder = FolderLength(targetPath);
  size_t length = strlen(firstName);
  if (folder + length >= MAX_PATH) return 0;
  memcpy(newPath, targetPath, folder);
  memcpy(newPath + folder, firstName, length + 1);
  for (int candidate = 0; candidate < kReplacementCandidates; ++candidate) {
    SetReplacementCandidate(newPath + folder, static_cast<uint32_t>(length), candidate);
    if (file.OpenNew(newPath)) return 1;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return 0;
  }
  return 0;
}

// Writes the data to a new file and closes it; 1 with its path in newPath.
// On 0 the file, if this call created one, is deleted again.
int WriteNewFile(char* newPath, const char* targetPath, const void* data, uint32_t size, const char* firstName,
                 DWORD how) {
  SequentialFile file;
  if (!CreateNewFile(file, newPath, targetPath, firstName)) return 0;
  int written = file.Write(data, size) == size && (!(how & kReplaceDurable) || file.Flush());
  // A close that fails may have lost data that was still buffered.
  if (file.Close() != 0 && written) return 1;
  DeleteFileA(newPath);
  return 0;
}

// Whether a refused replace may be another program's passing hold: a sharing
// or lock violation is one; access denied is one unless the target's own
// attributes explain it (a folder or a read-only file stays so however long
// the wait), as when a scanner holds a file that is being deleted.
int MayPass(DWORD error, const char* targetPath) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return 1;
  DWORD attributes = GetFileAttributesA(targetPath);
  return error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

int MoveOver(const char* newPath, const char* targetPath, DWORD how) {
  DWORD flags = MOVEFILE_REPLACE_EXISTING | (how & kReplaceDurable ? MOVEFILE_WRITE_THROUGH : 0);
  for (int tries = 1;; ++tries) {
    if (MoveFileExA(newPath, targetPath, flags)) return 1;
    if (tries == kReplaceTries || !MayPass(GetLastError(), targetPath)) return 0;
    Sleep(kReplacePause);
  }
}

// The new file, written and closed, takes the target's place. On 0 the
// target keeps its attributes and the new file is deleted.
int PutInPlace(const char* newPath, const char* targetPath, DWORD keptAttributes, DWORD how) {
  DWORD attributes = GetFileAttributesA(targetPath);
  bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // A folder is never replaced by a file.
  bool placed = !(exists && (attributes & FILE_ATTRIBUTE_DIRECTORY));
  DWORD kept = exists ? attributes & keptAttributes : 0;
  if (placed && kept != 0) placed = SetFileAttributesA(newPath, kept) != 0;
  bool reset = placed && exists && (how & kReplaceReadOnly);
  if (reset) SetFileAttributesA(targetPath, FILE_ATTRIBUTE_NORMAL);
  if (placed && MoveOver(newPath, targetPath, how)) return 1;
  if (reset) SetFileAttributesA(targetPath, attributes);
  DeleteFileA(newPath);
  return 0;
}

}  // namespace

int ReplaceWholeFile(const char* targetPath, const void* data, uint32_t size, const char* firstName,
                     DWORD keptAttributes, DWORD how) {
  char newPath[MAX_PATH];
  if (!WriteNewFile(newPath, targetPath, data, size, firstName, how)) return 0;
  return PutInPlace(newPath, targetPath, keptAttributes, how);
}
