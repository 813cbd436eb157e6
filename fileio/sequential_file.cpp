/*
 * Wraps one platform file handle. The Open variants and Adopt fill it only while it is
 * INVALID_HANDLE_VALUE. The other calls pass it straight to the platform. Close sets it back, so
 * the object can be opened again.
 */
#include "fileio/sequential_file.h"

namespace {
// The sequential-scan hint is for the cache; the archive attribute applies only to a file that the
// open creates.
const DWORD kOpenFlags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_ARCHIVE;
}  // namespace

int SequentialFile::Open(const char* path, DWORD access, DWORD share, DWORD disposition) {
  // An open object keeps its handle; replacing it would lose the open one.
  if (handle != INVALID_HANDLE_VALUE) return 0;
  handle = CreateFileA(path, access, share, nullptr, disposition, kOpenFlags, nullptr);
  return handle != INVALID_HANDLE_VALUE ? 1 : 0;
}

int SequentialFile::OpenRead(const char* path) {
  return Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

int SequentialFile::OpenWrite(const char* path) {
  return Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
}

int SequentialFile::OpenNew(const char* path) { return Open(path, GENERIC_WRITE, 0, CREATE_NEW); }

int SequentialFile::Adopt(HANDLE opened) {
  if (handle != INVALID_HANDLE_VALUE) return 0;
  handle = opened;
  return 1;
}

uint32_t SequentialFile::Read(void* buffer, uint32_t count) {
  DWORD transferred = 0;
  if (!ReadFile(handle, buffer, count, &transferred, nullptr)) return 0;
  return transferred;
}

uint32_t SequentialFile::Write(const void* buffer, uint32_t count) {
  DWORD transferred = 0;
  if (!WriteFile(handle, buffer, count, &transferred, nullptr)) return 0;
  return transferred;
}

int SequentialFile::Seek(uint32_t position) {
  if (position > kMaxSeekPosition) return 0;
  DWORD result = SetFilePointer(handle, static_cast<LONG>(position), nullptr, FILE_BEGIN);
  // On failure SetFilePointer returns 0xFFFFFFFF, which no position up to kMaxSeekPosition equals,
  // so a failure reads as 0.
  return result == position ? 1 : 0;
}

uint32_t SequentialFile::GetSize(uint32_t* sizeHigh) {
  DWORD high = 0;
  DWORD low = GetFileSize(handle, sizeHigh != nullptr ? &high : nullptr);
  if (sizeHigh != nullptr) *sizeHigh = high;
  return low;
}

uint64_t SequentialFile::GetWholeSize() {
  uint32_t high = 0;
  uint32_t low = GetSize(&high);
  // High 1 and low 5 give 0x100000005.
  return uint64_t{high} << 32 | low;
}

int SequentialFile::Flush() { return FlushFileBuffers(handle) ? 1 : 0; }

int32_t SequentialFile::Close() {
  if (handle == INVALID_HANDLE_VALUE) return -1;
  BOOL result = CloseHandle(handle);
  // This is reset even when CloseHandle fails, so the destructor's Close does not close the handle
  // twice.
  handle = INVALID_HANDLE_VALUE;
  return result;
}
