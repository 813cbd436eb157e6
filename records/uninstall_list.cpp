#include "records/uninstall_list.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fileio/paths.h"
#include "fileio/sequential_file.h"

namespace {

// Opens a new file under the first free candidate name, whose path it
// leaves in tempPath. A name that is taken moves on to the next; any other
// refusal would meet every candidate alike.
int CreateTempList(SequentialFile& file, char* tempPath, const char* installFolder) {
  char name[sizeof kTempListName];
  memcpy(name, kTempListName, sizeof name);
  for (int candidate = 0; candidate < kTempListCandidates; ++candidate) {
    SetTempListCandidate(name, candidate);
    if (!JoinPath(tempPath, MAX_PATH, installFolder, name)) return 0;
    if (file.OpenNew(tempPath)) return 1;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return 0;
  }
  return 0;
}

// Writes the text with its NUL to a new file; 1 with its path in tempPath.
// On 0 the file, if this call created one, is deleted again.
int WriteTempList(char* tempPath, const char* installFolder, const char* text, uint32_t size) {
  SequentialFile file;
  if (!CreateTempList(file, tempPath, installFolder)) return 0;
  int written = file.Write(text, size) == size && file.Flush();
  // A close that fails may have lost data that was still buffered.
  if (file.Close() != 0 && written) return 1;
  DeleteFileA(tempPath);
  return 0;
}

// The text with its NUL goes to a new file, which then replaces the list in
// one step. Anything short of that leaves the list as it was.
int ReplaceList(const char* listPath, const char* installFolder, const char* text, uint32_t size) {
  char tempPath[MAX_PATH];
  if (!WriteTempList(tempPath, installFolder, text, size)) return 0;
  if (MoveFileExA(tempPath, listPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
  DeleteFileA(tempPath);
  return 0;
}

}  // namespace

int UpdateUninstallList(const char* installFolder, const char* const* writtenNames) {
  char listPath[MAX_PATH];
  if (!JoinPath(listPath, sizeof listPath, installFolder, kUninstallListName)) return 0;

  // The list must exist already: it is never created here.
  SequentialFile file;
  if (!file.OpenRead(listPath)) return 0;
  char* text = static_cast<char*>(malloc(kMaxListSize));
  if (text == nullptr) return 0;
  uint32_t size = ReadList(file, text);
  file.Close();

  int result = 0;
  uint32_t length = size - 1;
  if (size != 0 && AppendMissingNames(text, &length, writtenNames)) {
    result = ReplaceList(listPath, installFolder, text, length + 1);
  }
  free(text);
  return result;
}
