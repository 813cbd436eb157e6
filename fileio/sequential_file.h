// One file handle, opened for sequential reading of an existing file, for
// writing a created or emptied file, or for writing a file that the open
// itself creates. Every call goes straight to the platform:
// no buffering and no position bookkeeping of its own.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// The furthest position Seek goes to: the platform call takes a signed
// 32-bit distance, so positions of 2 GiB and more are out of reach.
const uint32_t kMaxSeekPosition = 0x7FFFFFFFu;

class SequentialFile {
 public:
  SequentialFile() : handle(INVALID_HANDLE_VALUE) {}
  ~SequentialFile() { Close(); }
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;

  // 1 when the file is now open; 0 when the platform refuses or when this
  // object is open already (the open file is then left as it was).
  int OpenRead(const char* path);
  int OpenWrite(const char* path);
  // Writing a file that did not exist: whatever stands under the name, a
  // link included, is neither followed nor emptied, and the open fails.
  int OpenNew(const char* path);
  // Takes over a handle opened elsewhere for reading (the tools open through
  // the wide API, which reaches names the ANSI code page cannot hold). 0
  // when this object is open already: the handle is then not taken.
  int Adopt(HANDLE opened);

  // Bytes moved by one platform call; 0 when the call fails.
  uint32_t Read(void* buffer, uint32_t count);
  uint32_t Write(const void* buffer, uint32_t count);

  // 1 when the position is now the requested one; positions past
  // kMaxSeekPosition are refused.
  int Seek(uint32_t position);

  // The low 32 bits of the size; 0xFFFFFFFF when the query fails. The high
  // 32 bits go to *sizeHigh when it is given.
  uint32_t GetSize(uint32_t* sizeHigh = nullptr);
  // The whole size, high 32 bits included. A failed query reads as
  // 0xFFFFFFFF, as GetSize's does; the seek or read that follows fails too.
  uint64_t GetWholeSize();

  // 1 when written data has reached the disk.
  int Flush();

  // The platform's answer (nonzero on success); -1 when nothing is open.
  int32_t Close();

 private:
  int Open(const char* path, DWORD access, DWORD share, DWORD disposition);

  HANDLE handle;
};
