/*
 * Keeps the POSIX layer's one last-error value and the heap objects behind its HANDLEs.
 * NewPosixHandle stamps each object with a magic value and a kind, and AsPosixHandle and
 * CloseHandle accept a pointer only while that stamp is there. Fail stores a Windows code and
 * returns FALSE, with ErrorFromErrno turning errno into such a code.
 */
#include "platform/posix/handle.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const uint32_t kHandleMagic = 0x4C444E48u;  // "HNDL"

// One value for the whole process, written by Fail and SetLastError.
DWORD lastError = 0;

PosixHandle* AsLiveHandle(HANDLE handle) {
  // Null and INVALID_HANDLE_VALUE are refused before any field is read.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  PosixHandle* object = static_cast<PosixHandle*>(handle);
  return object->magic == kHandleMagic ? object : nullptr;
}

}  // namespace

DWORD GetLastError(void) { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_INSUFFICIENT_BUFFER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    // Any errno not listed above, EIO for one, becomes ERROR_WRITE_FAULT.
    default: return ERROR_WRITE_FAULT;
  }
}

BOOL Fail(DWORD error) {
  lastError = error;
  return FALSE;
}

BOOL FailFromErrno(void) { return Fail(ErrorFromErrno(errno)); }

HANDLE NewPosixHandle(HandleKind kind, int fd) {
  PosixHandle* handle = static_cast<PosixHandle*>(malloc(sizeof(PosixHandle)));
  if (handle == nullptr) {
    // On failure fd is closed here, so the caller must not close it again.
    close(fd);
    Fail(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  handle->magic = kHandleMagic;
  handle->kind = kind;
  handle->fd = fd;
  handle->data = nullptr;
  return handle;
}

PosixHandle* AsPosixHandle(HANDLE handle, HandleKind kind) {
  PosixHandle* object = AsLiveHandle(handle);
  return object != nullptr && object->kind == kind ? object : nullptr;
}

BOOL CloseHandle(HANDLE object) {
  PosixHandle* handle = AsLiveHandle(object);
  if (handle == nullptr) return Fail(ERROR_INVALID_HANDLE);
  // Unlocked first: a close that reports an error must not leave the share
  // lock behind it for the next open of the same file.
  int result = 0;
  if (handle->fd >= 0) {
    flock(handle->fd, LOCK_UN);
    result = close(handle->fd);
  }
  handle->magic = 0;
  free(handle->data);
  free(handle);
  // The handle is freed even when close fails, so it must not be closed twice.
  return result == 0 ? TRUE : FailFromErrno();
}
