/*
 * Adds each written name missing from the install folder's uninstall list, reading it whole with
 * ReadList, extending it with AppendMissingNames and putting it back through ReplaceWholeFile.
 */
#include "records/uninstall_list.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fileio/paths.h"
#include "fileio/sequential_file.h"
#include "fileio/whole_file.h"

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
  // A refused list gives size 0, so length wraps here, but the size test below skips every use of
  // it.
  uint32_t length = size - 1;
  if (size != 0 && AppendMissingNames(text, &length, writtenNames)) {
    result = ReplaceWholeFile(listPath, text, length + 1, kTempListName, kKeptListAttributes,
                              kReplaceDurable | kReplaceKeepNamed);
  }
  free(text);
  return result;
}
