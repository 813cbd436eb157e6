// Files over POSIX with the Windows semantics the updater relies on.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/handle.h"
#include "platform/posix/path.h"
#include "platform/shift_jis.h"

namespace {

int Translate(LPCSTR path, char* out) {
  if (path == nullptr || !ToPosixPath(path, out, PATH_MAX)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return 1;
}

bool IsReadOnly(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

// The attributes of what stands at a name, a link not followed.
DWORD AttributesOf(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return FILE_ATTRIBUTE_REPARSE_POINT;
  if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  DWORD kind = S_ISREG(info.st_mode) ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_DEVICE;
  return kind | (IsReadOnly(info) ? FILE_ATTRIBUTE_READONLY : 0);
}

// Windows creates no name with a control byte, nor with one of <>"|?* in its
// last component. The walk goes by character: '|' (0x7C) may be a trail byte.
bool IsCreatableName(const char* path) {
  const char* last = path;
  for (const char* p = path; *p != '\0'; p += ShiftJisCharLength(p)) {
    if (static_cast<unsigned char>(*p) < 0x20) return false;
    if (*p == '\\' || *p == '/') last = p + 1;
  }
  for (const char* p = last; *p != '\0'; p += ShiftJisCharLength(p)) {
    if (ShiftJisCharLength(p) == 1 && strchr("<>\"|?*", *p) != nullptr) return false;
  }
  return true;
}

// 1 when no open file in any process holds path (Windows would refuse to
// replace or delete it while it is open without delete sharing).
// Neither waits on a FIFO nor looks through a link.
bool IsUnheld(const char* posixPath) {
  int fd = open(posixPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return true;
  bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

}  // namespace

HANDLE CreateFileA(LPCSTR path, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD, HANDLE) {
  char posixPath[PATH_MAX];
  if (!Translate(path, posixPath)) return INVALID_HANDLE_VALUE;
  if (!IsCreatableName(path)) return Fail(ERROR_INVALID_NAME), INVALID_HANDLE_VALUE;
  bool reading = (desiredAccess & GENERIC_READ) != 0;
  bool writing = (desiredAccess & GENERIC_WRITE) != 0;

  // O_NONBLOCK: opening a FIFO must not wait for its other end.
  int flags = O_CLOEXEC | O_NONBLOCK | (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
  if (creationDisposition == CREATE_NEW) {
    // Anything under the name, a dangling link included, makes it fail.
    flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
  } else if (creationDisposition == CREATE_ALWAYS) {
    // A file is never emptied or written through a link.
    flags |= O_CREAT | O_NOFOLLOW;
  } else if (creationDisposition != OPEN_EXISTING) {
    return Fail(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  }
  struct stat info;
  bool existed = creationDisposition != CREATE_NEW && stat(posixPath, &info) == 0;
  int fd = open(posixPath, flags, 0666);
  if (fd < 0 && errno == ELOOP && (flags & O_NOFOLLOW)) return Fail(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
  if (fd < 0) return FailFromErrno(), INVALID_HANDLE_VALUE;

  // Windows knows only files and folders; a folder is never opened as a
  // file, and a device or FIFO would swallow the data or block the reader.
  DWORD refusal = 0;
  if (fstat(fd, &info) != 0) refusal = ErrorFromErrno(errno);
  else if (!S_ISREG(info.st_mode) || (writing && existed && IsReadOnly(info))) refusal = ERROR_ACCESS_DENIED;
  // Readers that share reading may stand side by side; any other open
  // excludes every other open of the same file, in this process or another.
  bool sharedRead = !writing && (shareMode & FILE_SHARE_READ) != 0;
  if (refusal == 0 && flock(fd, (sharedRead ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    refusal = ERROR_SHARING_VIOLATION;
  }
  // Emptied only once the lock is ours, so a refused open changes nothing.
  if (refusal == 0 && creationDisposition == CREATE_ALWAYS && ftruncate(fd, 0) != 0) {
    refusal = ErrorFromErrno(errno);
  }
  if (refusal != 0) {
    close(fd);
    Fail(refusal);
  }
  HANDLE handle = refusal == 0 ? NewPosixHandle(kFileHandle, fd) : nullptr;
  if (handle == nullptr) {
    // A failed open leaves no file behind that it created itself.
    if (creationDisposition == CREATE_NEW) unlink(posixPath);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(existed && creationDisposition == CREATE_ALWAYS ? ERROR_ALREADY_EXISTS : 0);
  return handle;
}

// Like Windows on a regular file, one call moves the whole count unless the
// end of the file or an error comes first.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD transferred, LPOVERLAPPED) {
  if (transferred != nullptr) *transferred = 0;
  PosixHandle* object = AsPosixHandle(file, kFileHandle);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  DWORD done = 0;
  while (done < count) {
    ssize_t got = read(object->fd, static_cast<char*>(buffer) + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FailFromErrno();
    if (got == 0) break;
    done += static_cast<DWORD>(got);
  }
  if (transferred != nullptr) *transferred = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD transferred, LPOVERLAPPED) {
  if (transferred != nullptr) *transferred = 0;
  PosixHandle* object = AsPosixHandle(file, kFileHandle);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  DWORD done = 0;
  while (done < count) {
    ssize_t put = write(object->fd, static_cast<const char*>(buffer) + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (transferred != nullptr) *transferred = done;
      return put < 0 ? FailFromErrno() : Fail(ERROR_WRITE_FAULT);
    }
    done += static_cast<DWORD>(put);
  }
  if (transferred != nullptr) *transferred = done;
  return TRUE;
}

// The updater seeks only from the start and below 2 GiB, so no high word is
// modelled: passing one is refused rather than half honoured.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  PosixHandle* object = AsPosixHandle(file, kFileHandle);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE), INVALID_SET_FILE_POINTER;
  if (distanceHigh != nullptr || method != FILE_BEGIN || distance < 0) {
    return Fail(ERROR_INVALID_PARAMETER), INVALID_SET_FILE_POINTER;
  }
  off_t position = lseek(object->fd, static_cast<off_t>(distance), SEEK_SET);
  if (position < 0) return FailFromErrno(), INVALID_SET_FILE_POINTER;
  SetLastError(0);
  return static_cast<DWORD>(position);
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  PosixHandle* object = AsPosixHandle(file, kFileHandle);
  struct stat info;
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE), INVALID_FILE_SIZE;
  if (fstat(object->fd, &info) != 0) return FailFromErrno(), INVALID_FILE_SIZE;
  uint64_t size = static_cast<uint64_t>(info.st_size);
  if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
  // As Windows does: a low part that reads as the failure value comes with a
  // cleared last error; other successes leave it alone.
  if (static_cast<DWORD>(size) == INVALID_FILE_SIZE) SetLastError(0);
  return static_cast<DWORD>(size);
}

BOOL FlushFileBuffers(HANDLE file) {
  PosixHandle* object = AsPosixHandle(file, kFileHandle);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  return fsync(object->fd) == 0 ? TRUE : FailFromErrno();
}

DWORD GetFileAttributesA(LPCSTR path) {
  char posixPath[PATH_MAX];
  struct stat info;
  if (!Translate(path, posixPath)) return INVALID_FILE_ATTRIBUTES;
  if (lstat(posixPath, &info) != 0) return FailFromErrno(), INVALID_FILE_ATTRIBUTES;
  return AttributesOf(info);
}

// Only the read-only attribute has a POSIX counterpart: the write permission.
// A link keeps its own attributes, which have none: it is left as it is.
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
  char posixPath[PATH_MAX];
  struct stat info;
  if (!Translate(path, posixPath)) return FALSE;
  if (lstat(posixPath, &info) != 0) return FailFromErrno();
  if (S_ISLNK(info.st_mode)) return TRUE;
  mode_t mode = info.st_mode & 07777;
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222u) : (mode | S_IWUSR);
  // By a descriptor of that very file, so that nothing swapped in meanwhile
  // is changed; a FIFO is opened without waiting.
  int fd = open(posixPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return FailFromErrno();
  BOOL result = fchmod(fd, mode) == 0 ? TRUE : FailFromErrno();
  close(fd);
  return result;
}

BOOL DeleteFileA(LPCSTR path) {
  char posixPath[PATH_MAX];
  struct stat info;
  if (!Translate(path, posixPath)) return FALSE;
  if (lstat(posixPath, &info) != 0) return FailFromErrno();
  if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && IsReadOnly(info))) return Fail(ERROR_ACCESS_DENIED);
  if (!IsUnheld(posixPath)) return Fail(ERROR_SHARING_VIOLATION);
  return unlink(posixPath) == 0 ? TRUE : FailFromErrno();
}

namespace {

// The folder that holds path's last name ("." when none).
void FolderOf(const char* path, char* folder) {
  strcpy(folder, path);
  char* slash = strrchr(folder, '/');
  if (slash == nullptr) strcpy(folder, ".");
  else if (slash == folder) folder[1] = '\0';
  else *slash = '\0';
}

// What may stand where a file is put: nothing, a file that is neither
// read-only nor open, or a link (replaced itself, never followed).
BOOL MayBeReplaced(const char* to) {
  struct stat info;
  if (lstat(to, &info) != 0) return TRUE;
  if (S_ISLNK(info.st_mode)) return TRUE;
  if (!S_ISREG(info.st_mode) || IsReadOnly(info)) return Fail(ERROR_ACCESS_DENIED);
  if (!IsUnheld(to)) return Fail(ERROR_SHARING_VIOLATION);
  return TRUE;
}

BOOL Rename(const char* from, const char* to, DWORD flags) {
  // An open file is not renamed either.
  if (!IsUnheld(from)) return Fail(ERROR_SHARING_VIOLATION);
  if (rename(from, to) != 0) return FailFromErrno();
  if (flags & MOVEFILE_WRITE_THROUGH) {
    // Make the rename itself durable: sync the folder that holds the name.
    char folder[PATH_MAX];
    FolderOf(to, folder);
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
  }
  SetLastError(0);
  return TRUE;
}

}  // namespace

BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags) {
  char from[PATH_MAX];
  char to[PATH_MAX];
  struct stat info;
  if (!Translate(existing, from) || !Translate(replacement, to)) return FALSE;
  if (lstat(from, &info) != 0) return FailFromErrno();
  if (lstat(to, &info) == 0 && (flags & MOVEFILE_REPLACE_EXISTING) == 0) return Fail(ERROR_ALREADY_EXISTS);
  if (!MayBeReplaced(to)) return FALSE;
  return Rename(from, to, flags);
}

BOOL ReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR, DWORD, LPVOID, LPVOID) {
  char from[PATH_MAX];
  char to[PATH_MAX];
  struct stat target;
  if (!Translate(replacement, from) || !Translate(replaced, to)) return FALSE;
  if (lstat(to, &target) != 0) return FailFromErrno();
  if (!S_ISREG(target.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (!MayBeReplaced(to)) return FALSE;
  // The replacement, by a descriptor of its own that no link redirects,
  // takes the replaced file's owner where that may be given (a chown clears
  // the set-id bits, so it comes first), then its mode.
  int fd = open(from, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return FailFromErrno();
  struct stat own;
  bool taken = fstat(fd, &own) == 0 && S_ISREG(own.st_mode);
  if (taken && (own.st_uid != target.st_uid || own.st_gid != target.st_gid)) {
    if (fchown(fd, target.st_uid, target.st_gid) != 0) fchown(fd, static_cast<uid_t>(-1), target.st_gid);
  }
  taken = taken && fchmod(fd, target.st_mode & 07777) == 0;
  close(fd);
  if (!taken) return Fail(ERROR_ACCESS_DENIED);
  return Rename(from, to, 0);
}

namespace {

// A search: the matching names, read whole when it starts.
struct Search {
  uint32_t count;
  uint32_t next;
  WIN32_FIND_DATAA found[1];  // count of them
};

BOOL NextFound(PosixHandle* object, WIN32_FIND_DATAA* found) {
  Search* search = static_cast<Search*>(object->data);
  if (search->next == search->count) return Fail(ERROR_NO_MORE_FILES);
  *found = search->found[search->next++];
  return TRUE;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* found) {
  char posixPath[PATH_MAX];
  char folder[PATH_MAX];
  if (!Translate(pattern, posixPath)) return INVALID_HANDLE_VALUE;
  FolderOf(posixPath, folder);
  const char* slash = strrchr(posixPath, '/');
  const char* match = slash != nullptr ? slash + 1 : posixPath;
  DIR* dir = opendir(folder);
  if (dir == nullptr) return FailFromErrno(), INVALID_HANDLE_VALUE;
  Search* search = static_cast<Search*>(malloc(sizeof(Search)));
  uint32_t room = 1;
  if (search != nullptr) search->count = search->next = 0;
  while (search != nullptr) {
    struct dirent* item = readdir(dir);
    if (item == nullptr) break;
    struct stat info;
    if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0 || strlen(item->d_name) >= MAX_PATH ||
        fnmatch(match, item->d_name, FNM_CASEFOLD) != 0 || fstatat(dirfd(dir), item->d_name, &info,
                                                                     AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    if (search->count == room) {
      room *= 2;
      Search* grown = static_cast<Search*>(realloc(search, sizeof(Search) + (room - 1) * sizeof(WIN32_FIND_DATAA)));
      if (grown == nullptr) free(search);
      search = grown;
      if (search == nullptr) break;
    }
    WIN32_FIND_DATAA& entry = search->found[search->count++];
    entry.dwFileAttributes = AttributesOf(info);
    strcpy(entry.cFileName, item->d_name);
  }
  closedir(dir);
  if (search == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY), INVALID_HANDLE_VALUE;
  if (search->count == 0) {
    free(search);
    return Fail(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
  }
  HANDLE handle = NewPosixHandle(kFindHandle, -1);
  if (handle == nullptr) {
    free(search);
    return INVALID_HANDLE_VALUE;
  }
  PosixHandle* object = static_cast<PosixHandle*>(handle);
  object->data = search;
  NextFound(object, found);
  return handle;
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* found) {
  PosixHandle* object = AsPosixHandle(search, kFindHandle);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  return NextFound(object, found);
}

BOOL FindClose(HANDLE search) {
  if (AsPosixHandle(search, kFindHandle) == nullptr) return Fail(ERROR_INVALID_HANDLE);
  return CloseHandle(search);
}

void Sleep(DWORD milliseconds) {
  struct timespec pause = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// A native executable is far larger than the 65536 bytes an updater image
// may take, so it cannot carry a package behind itself. When
// QUENLITH_POSIX_MODULE_PATH is set, the file it names stands in for the
// running executable's own file.
DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  char path[PATH_MAX];
  const char* standIn = getenv("QUENLITH_POSIX_MODULE_PATH");
  ssize_t length;
  if (standIn != nullptr && standIn[0] != '\0') {
    size_t standInLength = strlen(standIn);
    if (standInLength >= sizeof path) return Fail(ERROR_INSUFFICIENT_BUFFER), 0;
    memcpy(path, standIn, standInLength + 1);
    length = static_cast<ssize_t>(standInLength);
  } else {
    length = readlink("/proc/self/exe", path, sizeof path - 1);
  }
  if (length < 0 || size == 0) return FailFromErrno(), 0;
  // Windows truncates to size - 1 bytes plus NUL and returns size.
  if (static_cast<DWORD>(length) >= size) {
    memcpy(buffer, path, size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(buffer, path, static_cast<size_t>(length));
  buffer[length] = '\0';
  SetLastError(0);
  return static_cast<DWORD>(length);
}
