// Files and folders over the wide Windows API. A folder descriptor holds a
// handle to the folder, which keeps it from being renamed or removed while
// it is open, and names below it are joined to the path it was opened
// under. Links (reparse points) are never followed below a folder.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "fileio/sequential_file.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"
#include "tools/platform/windows/wide.h"

namespace host {

const int kCurrentFolder = -100;
const char kSeparators[] = "/\\";

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int Failed() {
  ErrnoFromLastError();
  return -1;
}

// A descriptor over handle, which it then owns; -1 (the handle closed) on failure.
int Adopt(HANDLE handle, int flags) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

// The full path each folder descriptor was opened under. Its handle keeps
// the folder there, so the path goes on naming it. (The tool runs on one
// thread on Windows.)
std::map<int, std::wstring>& FolderPaths() {
  static std::map<int, std::wstring> paths;
  return paths;
}

std::wstring FullPath(const std::wstring& path) {
  DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::vector<wchar_t> full(length);
  length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  return length > 0 && length < full.size() ? std::wstring(full.data(), length) : path;
}

std::wstring Join(int folder, const std::string& name) {
  if (folder == kCurrentFolder) return Wide(name);
  return FolderPaths()[folder] + L"\\" + Wide(name);
}

bool Fill(HANDLE handle, FileFacts* facts, bool follow) {
  BY_HANDLE_FILE_INFORMATION info;
  DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    *facts = FileFacts();
    facts->kindName = type == FILE_TYPE_PIPE ? "a FIFO" : type == FILE_TYPE_CHAR ? "a device" : "";
    return true;
  }
  if (!GetFileInformationByHandle(handle, &info)) return false;
  DWORD attributes = info.dwFileAttributes;
  facts->kind = !follow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Kind::Link
                : attributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::Folder : Kind::File;
  facts->kindName = "";
  facts->size = facts->kind == Kind::File ? uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow : 0;
  facts->device = info.dwVolumeSerialNumber;
  facts->index = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  uint64_t ticks = uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 | info.ftLastWriteTime.dwLowDateTime;
  facts->modified = static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
  facts->readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return true;
}

bool FactsOfWidePath(const std::wstring& path, bool follow, FileFacts* facts) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE handle = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failed() == 0;
  bool filled = Fill(handle, facts, follow);
  if (!filled) ErrnoFromLastError();
  CloseHandle(handle);
  return filled;
}

int OpenWideFolder(const std::wstring& path, bool follow) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  // No FILE_SHARE_DELETE: the folder stays where it is while it is open.
  HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  FileFacts facts;
  if (!Fill(handle, &facts, follow) || facts.kind != Kind::Folder) {
    CloseHandle(handle);
    errno = facts.kind == Kind::Link ? ELOOP : ENOTDIR;
    return -1;
  }
  int fd = Adopt(handle, _O_RDONLY);
  if (fd >= 0) FolderPaths()[fd] = FullPath(path);
  return fd;
}

// What a synchronous handle reads or writes at a position of its own choosing.
OVERLAPPED At(uint64_t position) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return at;
}

const size_t kLargestCall = 1 << 30;

}  // namespace

namespace {

int OpenRegular(const std::string& path, bool follow, OpenFailure* failure) {
  std::wstring wide = Wide(path);
  // Nothing here waits: a pipe or a device is opened, looked at and closed.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, follow ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  FileFacts facts;
  if (handle == INVALID_HANDLE_VALUE) {
    ErrnoFromLastError();
    int error = errno;
    // Windows opens no folder as a file; say what Linux says of it.
    if (FactsOfWidePath(wide, true, &facts) && facts.kind == Kind::Folder) {
      *failure = {OpenFailure::NotRegular, 0, facts};
    } else {
      *failure = {OpenFailure::Open, error, {}};
    }
    return -1;
  }
  if (!Fill(handle, &facts, follow) || facts.kind != Kind::File) {
    *failure = {facts.kind == Kind::File ? OpenFailure::Read : OpenFailure::NotRegular, 0, facts};
    CloseHandle(handle);
    return -1;
  }
  int fd = Adopt(handle, _O_RDONLY | _O_BINARY);
  if (fd < 0) *failure = {OpenFailure::Open, errno, {}};
  return fd;
}

}  // namespace

int OpenRegularFile(const std::string& path, OpenFailure* failure, bool follow) {
  return OpenRegular(path, follow, failure);
}

// The C runtime's texts are English in every language of Windows.
std::string SystemErrorText(int error, Reader) { return std::strerror(error); }

bool FactsOfPath(const std::string& path, bool follow, FileFacts* facts) {
  return FactsOfWidePath(Wide(path), follow, facts);
}

bool FactsOfChild(int folder, const std::string& name, FileFacts* facts) {
  return FactsOfWidePath(Join(folder, name), false, facts);
}

bool FactsOfOpen(int fd, FileFacts* facts) {
  if (Fill(HandleOf(fd), facts, true)) return true;
  ErrnoFromLastError();
  return false;
}

namespace {

// Whether the current user's token is granted every right in desired on
// path, by the file's own security descriptor. True where the check cannot
// be made.
bool Granted(const std::wstring& path, DWORD desired) {
  const SECURITY_INFORMATION parts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  GetFileSecurityW(path.c_str(), parts, nullptr, 0, &needed);
  std::vector<char> descriptor(needed);
  if (needed == 0 || !GetFileSecurityW(path.c_str(), parts, descriptor.data(), needed, &needed)) return true;
  HANDLE processToken = nullptr;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &processToken)) return true;
  // AccessCheck wants an impersonation token.
  BOOL duplicated = DuplicateToken(processToken, SecurityImpersonation, &token);
  CloseHandle(processToken);
  if (!duplicated) return true;
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  MapGenericMask(&desired, &mapping);
  PRIVILEGE_SET privileges;
  DWORD privilegesSize = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  BOOL checked = AccessCheck(descriptor.data(), token, desired, &mapping, &privileges, &privilegesSize, &granted,
                             &allowed);
  CloseHandle(token);
  return !checked || allowed;
}

}  // namespace

bool MayReplaceFile(const std::string& path) {
  std::wstring wide = Wide(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  // The updater clears the read-only attribute first, which takes a right of its own.
  DWORD desired = GENERIC_WRITE;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    desired |= FILE_WRITE_ATTRIBUTES;
  }
  return Granted(wide, desired);
}

bool MayCreateIn(const std::string& folder) { return Granted(Wide(folder), FILE_ADD_FILE); }

bool MayRemove(const std::string& path) {
  std::wstring wide = Wide(path);
  return Granted(wide, DELETE) || Granted(wide.substr(0, wide.find_last_of(L"\\/")), FILE_DELETE_CHILD);
}

// Windows tells free bytes, not free room in its file table.
bool HasRoomForFile(const std::string&) { return true; }

int OpenFolder(const std::string& path) { return OpenWideFolder(Wide(path), true); }

int OpenChildFolder(int folder, const std::string& name) { return OpenWideFolder(Join(folder, name), false); }

int MakeChildFolder(int folder, const std::string& name) {
  return CreateDirectoryW(Join(folder, name).c_str(), nullptr) ? 0 : Failed();
}

namespace {

bool WideFolderNames(const std::wstring& path, std::vector<std::string>* names) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return Failed() == 0;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names->push_back(Utf8(name));
  } while (FindNextFileW(search, &found));
  bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  if (!complete) ErrnoFromLastError();
  FindClose(search);
  return complete;
}

}  // namespace

bool FolderNames(const std::string& path, std::vector<std::string>* names) {
  return WideFolderNames(Wide(path), names);
}

bool FolderNamesAt(int folder, const std::string& path, std::vector<std::string>* names) {
  return WideFolderNames(Join(folder, path.empty() ? "." : path), names);
}

int CreateNewFile(int folder, const std::string& name) {
  // CREATE_NEW fails on anything standing under the name, a link included.
  HANDLE handle = CreateFileW(Join(folder, name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  return Adopt(handle, _O_RDWR | _O_BINARY);
}

int RenameInFolder(int folder, const std::string& from, const std::string& to) {
  DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  return MoveFileExW(Join(folder, from).c_str(), Join(folder, to).c_str(), flags) ? 0 : Failed();
}

int RemoveFromFolder(int folder, const std::string& name) {
  return DeleteFileW(Join(folder, name).c_str()) ? 0 : Failed();
}

namespace {

// The temporary file an interrupt removes. The console's control handler
// runs on a thread of its own while the main thread may be writing the
// file through a handle that does not share delete (so that no other run
// removes it), which keeps the handler too from deleting it by name. The
// handler marks the file for deletion through that very handle, which holds
// DELETE access for this, and ends the process; the system deletes the file
// as the process's handles close. (FILE_FLAG_DELETE_ON_CLOSE cannot serve:
// the finished file is renamed into place, and would go too.) Failing that,
// or once the handle is closed, it deletes the file by name. The guard is
// taken by the handler and never left, so the main thread cannot close,
// rename or remove the file under it; the main thread holds it while it
// does.
CRITICAL_SECTION pendingGuard;
HANDLE pendingHandle = nullptr;  // null once closed
std::wstring pendingPath;        // empty when no file is pending
int pendingFolder = 0;
std::string pendingName;
volatile LONG lineOpen = 0;
// The job of the command running on the file, null when none; set under
// the guard.
HANDLE runningJob = nullptr;

// Ends every process of job, the ones the command started included, and
// waits up to five seconds for them to be gone.
void EndJob(HANDLE job) {
  TerminateJobObject(job, static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  for (int tick = 0; tick < 500; ++tick) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr) ||
        accounting.ActiveProcesses == 0) {
      return;
    }
    Sleep(10);
  }
}

// What the command made beside the file under names that begin with the
// file's own (a "/out {}.signed"), once it is gone.
void RemoveLeftovers() {
  if (pendingPath.empty()) return;
  for (const std::string& name : NamesBeginningWith(pendingFolder, pendingName)) RemoveFromFolder(pendingFolder, name);
}

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
      event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  EnterCriticalSection(&pendingGuard);
  if (runningJob != nullptr) {
    EndJob(runningJob);
    RemoveLeftovers();
  }
  FILE_DISPOSITION_INFO remove = {TRUE};
  if (pendingHandle != nullptr &&
      !SetFileInformationByHandle(pendingHandle, FileDispositionInfo, &remove, sizeof remove)) {
    CloseHandle(pendingHandle);
    pendingHandle = nullptr;
  }
  if (pendingHandle == nullptr && !pendingPath.empty()) DeleteFileW(pendingPath.c_str());
  if (InterlockedCompareExchange(&lineOpen, 0, 0) != 0) {
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\n", 1, &written, nullptr);
  }
  // At once, as _exit on Linux: no exit handlers run while the main thread
  // is in the middle of its work.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

void WatchInterrupts() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  InitializeCriticalSection(&pendingGuard);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

// The main thread's hold on the guard, while it changes the file.
class PendingHeld {
 public:
  PendingHeld() {
    WatchInterrupts();
    EnterCriticalSection(&pendingGuard);
  }
  ~PendingHeld() { LeaveCriticalSection(&pendingGuard); }
  PendingHeld(const PendingHeld&) = delete;
  PendingHeld& operator=(const PendingHeld&) = delete;
};

bool IsPending(int folder, const std::string& name) {
  return !pendingPath.empty() && pendingFolder == folder && pendingName == name;
}

}  // namespace

int CreateTemporaryFile(int folder, const std::string& name) {
  PendingHeld held;
  std::wstring path = Join(folder, name);
  // Not shared for delete: while it is open no other run can remove it.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  int fd = Adopt(handle, _O_RDWR | _O_BINARY);
  if (fd < 0) {
    DeleteFileW(path.c_str());
    return -1;
  }
  if (pendingPath.empty()) {
    pendingHandle = handle;
    pendingPath = path;
    pendingFolder = folder;
    pendingName = name;
  }
  return fd;
}

Placing PlaceTemporaryFile(int fd, int folder, const std::string& from, const std::string& to) {
  PendingHeld held;
  // Renaming needs the handle closed, as it shares no delete. Another run
  // could take the file for abandoned in the moment between: it would have
  // to list the folder in that very moment.
  if (IsPending(folder, from)) pendingHandle = nullptr;
  if (fd >= 0 && _close(fd) != 0) return Placing::WriteFailed;
  if (RenameInFolder(folder, from, to) != 0) return Placing::RenameFailed;
  if (IsPending(folder, from)) pendingPath.clear();
  return Placing::Done;
}

bool CloseTemporaryFile(int fd, int folder, const std::string& name) {
  PendingHeld held;
  // From here an interrupt removes the file by name.
  if (IsPending(folder, name)) pendingHandle = nullptr;
  return _close(fd) == 0;
}

void DiscardTemporaryFile(int fd, int folder, const std::string& name) {
  PendingHeld held;
  if (IsPending(folder, name)) pendingHandle = nullptr;
  if (fd >= 0) _close(fd);
  RemoveFromFolder(folder, name);
  if (IsPending(folder, name)) pendingPath.clear();
}

bool RemoveIfAbandoned(int folder, const std::string& name) {
  // A file its run holds open is not shared for delete, and stays.
  FileFacts facts;
  return FactsOfChild(folder, name, &facts) && facts.kind == Kind::File && RemoveFromFolder(folder, name) == 0;
}

void MarkLineOpen(bool open) {
  if (open) WatchInterrupts();
  InterlockedExchange(&lineOpen, open ? 1 : 0);
}

namespace {

// This process's environment with name=value added (in place of one of that
// name), as CreateProcessW takes it.
std::wstring EnvironmentWith(const std::wstring& name, const std::wstring& value) {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* at = strings; at != nullptr && *at != L'\0'; at += wcslen(at) + 1) {
    if (_wcsnicmp(at, (name + L"=").c_str(), name.size() + 1) != 0) block.append(at, wcslen(at) + 1);
  }
  if (strings != nullptr) FreeEnvironmentStringsW(strings);
  block += name + L"=" + value;
  block.push_back(L'\0');
  return block;  // the string's own terminator ends the block
}

}  // namespace

int RunCommandOnFile(const std::string& command, const std::string& path) {
  std::fflush(nullptr);
  wchar_t system[MAX_PATH];
  UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return -1;
  // The system's own cmd, not one beside the tool. /v:off: a ! in the line
  // stays as it is whatever the registry says; /s /c "...": the line between
  // the outer quotes is taken as it is.
  std::wstring shell = std::wstring(system) + L"\\cmd.exe";
  std::wstring line = L"cmd.exe /v:off /s /c \"" + Wide(CommandNamingFile(command)) + L"\"";
  std::wstring environment = EnvironmentWith(L"UPDPACK_FILE", Wide(path));
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return -1;
  // Closing the job's last handle ends what is left in it, when this
  // process ends in whatever way.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  {
    // Held from before the command starts until it is in its job, so that
    // no interrupt in between leaves it running. Suspended until it is in
    // the job, so that nothing it starts escapes it; in a console process
    // group of its own, where Ctrl-C reaches this process alone, which ends
    // the job.
    PendingHeld held;
    if (!CreateProcessW(shell.c_str(), &line[0], nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, &environment[0],
                        nullptr, &startup, &process)) {
      CloseHandle(job);
      return -1;
    }
    AssignProcessToJobObject(job, process.hProcess);
    runningJob = job;
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  bool exited = GetExitCodeProcess(process.hProcess, &code) != 0;
  {
    // An interrupt that took the guard keeps it, and ends the run there.
    PendingHeld held;
    runningJob = nullptr;
  }
  CloseHandle(process.hProcess);
  CloseHandle(job);
  return exited ? static_cast<int>(code) : -1;
}

int Duplicate(int fd) {
  int copy = _dup(fd);
  auto folder = FolderPaths().find(fd);
  if (copy >= 0 && folder != FolderPaths().end()) FolderPaths()[copy] = folder->second;
  return copy;
}

int Close(int fd) {
  FolderPaths().erase(fd);
  return _close(fd);
}

ssize_t Read(int fd, void* buffer, size_t count) {
  DWORD got = 0;
  if (ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(std::min(count, kLargestCall)), &got, nullptr)) return got;
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : Failed();
}

ssize_t ReadAt(int fd, void* buffer, size_t count, uint64_t position) {
  OVERLAPPED at = At(position);
  DWORD got = 0;
  if (ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(std::min(count, kLargestCall)), &got, &at)) return got;
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : Failed();
}

ssize_t WriteAt(int fd, const void* buffer, size_t count, uint64_t position) {
  OVERLAPPED at = At(position);
  DWORD put = 0;
  if (WriteFile(HandleOf(fd), buffer, static_cast<DWORD>(std::min(count, kLargestCall)), &put, &at)) return put;
  return Failed();
}

ssize_t KernelCopy(int, uint64_t, int, uint64_t, size_t) {
  errno = ENOSYS;
  return -1;
}

void AdviseSequential(int) {}

bool OpenReaderOn(int fd, SequentialFile& reader) {
  // The reader takes a second handle of fd's: opening by name would need an
  // ANSI path, which cannot name every file. The two share one file
  // position; the reader seeks before it reads.
  HANDLE copy;
  if (!DuplicateHandle(GetCurrentProcess(), HandleOf(fd), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return false;
  }
  if (reader.Adopt(copy)) return true;
  CloseHandle(copy);
  return false;
}

// One thread: a second one crashes Wine where 32-bit Wine runs under
// qemu-i386 (the Wine suite's fallback on kernels without 32-bit support),
// and a publisher's packages are small enough to sum as they are written.
unsigned ChecksumThreads(unsigned) { return 0; }

std::string OwnExecutable() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "";
    if (length < path.size()) return Utf8(path.data(), length);
    path.resize(path.size() * 2);
  }
}

}  // namespace host
