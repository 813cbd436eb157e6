// Handles and the last-error value of the POSIX layer. A handle is a small
// heap object that says what it holds; like a registry key, it carries a
// magic value, so that a handle that was closed, or never was one, is
// refused with ERROR_INVALID_HANDLE instead of being used.
#pragma once

#include "platform/posix/windows_api.h"

enum HandleKind { kFileHandle = 1, kMutexHandle = 2, kFindHandle = 3 };

struct PosixHandle {
  uint32_t magic;
  HandleKind kind;
  int fd;      // -1 when the handle holds none
  void* data;  // a block of the kind's own (null when none), freed with the handle
};

// A new handle owning fd, or null when memory runs out (fd is then closed).
// Its data is null.
HANDLE NewPosixHandle(HandleKind kind, int fd);

// The handle's object when it is a live handle of that kind, else null.
PosixHandle* AsPosixHandle(HANDLE handle, HandleKind kind);

// The Windows error code for a POSIX errno value.
DWORD ErrorFromErrno(int error);

// Set the last-error value and return FALSE.
BOOL Fail(DWORD error);
BOOL FailFromErrno(void);
