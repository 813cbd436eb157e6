// Files and folders over POSIX: descriptors relative to folder descriptors,
// links never followed below a folder, the kernel's own copy.
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileio/sequential_file.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace host {

// The folder argument that makes the *at calls below resolve a relative name against the working
// directory.
const int kCurrentFolder = AT_FDCWD;
// Only '/' separates path components here; NamesBeginningWith splits names at its last occurrence.
const char kSeparators[] = "/";

namespace {

// The kind comes from the mode bits; kindName is filled only for a FIFO, a device or a socket and
// is empty otherwise, and size is 0 for anything but a regular file. readOnly reflects only the
// owner's write bit, not what the running user may actually do.
void Fill(const struct stat& info, FileFacts* facts) {
  mode_t mode = info.st_mode;
  facts->kind = S_ISREG(mode) ? Kind::File : S_ISDIR(mode) ? Kind::Folder : S_ISLNK(mode) ? Kind::Link : Kind::Other;
  facts->kindName = S_ISFIFO(mode) ? "a FIFO" : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                    : S_ISSOCK(mode) ? "a socket" : "";
  facts->size = facts->kind == Kind::File ? static_cast<uint64_t>(info.st_size) : 0;
  facts->device = static_cast<uint64_t>(info.st_dev);
  facts->index = static_cast<uint64_t>(info.st_ino);
  facts->modified = static_cast<int64_t>(info.st_mtime);
  facts->readOnly = (mode & S_IWUSR) == 0;
}

}  // namespace

namespace {

// The regular-file check is made with fstat on the descriptor itself, so it judges the file
// actually opened rather than whatever the name points at afterwards.
int OpenRegular(const std::string& path, bool follow, OpenFailure* failure) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  // With O_NOFOLLOW, ELOOP means the last component is a symbolic link, so it is reported as a
  // link that is not a regular file rather than as an open error.
  if (fd < 0 && !follow && errno == ELOOP) {
    failure->step = OpenFailure::NotRegular;
    failure->facts.kind = Kind::Link;
    return -1;
  }
  if (fd < 0) {
    *failure = {OpenFailure::Open, errno, {}};
    return -1;
  }
  FileFacts facts;
  if (!FactsOfOpen(fd, &facts)) {
    *failure = {OpenFailure::Read, errno, {}};
    ::close(fd);
    return -1;
  }
  if (facts.kind != Kind::File) {
    *failure = {OpenFailure::NotRegular, 0, facts};
    ::close(fd);
    return -1;
  }
  // Reads of a regular file never block; the flag is dropped all the same so
  // that the descriptor behaves as a plain open's.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

// Public form of OpenRegular, with the arguments in a different order.
int OpenRegularFile(const std::string& path, OpenFailure* failure, bool follow) {
  return OpenRegular(path, follow, failure);
}

// A Person gets strerror in the current locale; any other reader gets the C locale's text. That
// locale is created once, on the first such call, and strerror is used if it cannot be made.
std::string SystemErrorText(int error, Reader reader) {
  if (reader == Reader::Person) return std::strerror(error);
  // The C locale's text, whatever language the run's messages are in.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c == static_cast<locale_t>(0) ? std::strerror(error) : strerror_l(error, c);
}

bool FactsOfPath(const std::string& path, bool follow, FileFacts* facts) {
  struct stat info;
  if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return false;
  Fill(info, facts);
  return true;
}

bool FactsOfChild(int folder, const std::string& name, FileFacts* facts) {
  struct stat info;
  // AT_SYMLINK_NOFOLLOW makes a child that is a link report Kind::Link instead of its target's
  // facts.
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  Fill(info, facts);
  return true;
}

bool FactsOfOpen(int fd, FileFacts* facts) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return false;
  Fill(info, facts);
  return true;
}

// faccessat with AT_EACCESS checks the effective ids. A denial other than EACCES, such as a
// missing file, gives false.
bool MayReplaceFile(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
  // The updater gives a read-only file its owner's write permission first,
  // which the owner may.
  struct stat info;
  return errno == EACCES && ::stat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

bool MayCreateIn(const std::string& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The parent is derived from the last slash: "a" gives ".", "/a" gives "/", "x/y/a" gives "x/y".
// If either stat fails, the answer is true and the removal itself reports the error. In a sticky
// folder such as /tmp, only root, the file's owner or the folder's owner may remove the file.
bool MayRemove(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat file;
  struct stat parent;
  if (::lstat(path.c_str(), &file) != 0 || ::stat(folder.c_str(), &parent) != 0) return true;
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  uid_t user = ::geteuid();
  return (parent.st_mode & S_ISVTX) == 0 || user == 0 || file.st_uid == user || parent.st_uid == user;
}

// This counts free inodes, not bytes. f_files of 0 means the file system reports no inode count,
// so room is assumed. Root may use the reserved inodes in f_ffree; other users see only f_favail.
bool HasRoomForFile(const std::string& folder) {
  struct statvfs room;
  if (::statvfs(folder.c_str(), &room) != 0 || room.f_files == 0) return true;
  return (::geteuid() == 0 ? room.f_ffree : room.f_favail) > 0;
}

int OpenFolder(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// O_NOFOLLOW refuses a child that is a link, so a walk that descends with this never leaves the
// tree through one.
int OpenChildFolder(int folder, const std::string& name) {
  return ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Mode 0777 is reduced by the umask.
int MakeChildFolder(int folder, const std::string& name) { return ::mkdirat(folder, name.c_str(), 0777); }

namespace {

// Reads dir's names and closes it.
bool ReadNames(DIR* dir, std::vector<std::string>* names) {
  if (dir == nullptr) return false;
  // readdir returns null both at the end and on an error, and only errno tells the two apart, so
  // errno is cleared first.
  errno = 0;
  while (dirent* item = ::readdir(dir)) {
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) names->push_back(item->d_name);
  }
  // errno is saved across closedir so the caller sees the listing's error, not the close's.
  int listError = errno;
  ::closedir(dir);
  errno = listError;
  return listError == 0;
}

}  // namespace

bool FolderNames(const std::string& path, std::vector<std::string>* names) {
  return ReadNames(::opendir(path.c_str()), names);
}

bool FolderNamesAt(int folder, const std::string& path, std::vector<std::string>* names) {
  // An empty path lists the folder itself.
  int fd = ::openat(folder, path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  // ReadNames closes only a DIR, so the descriptor is closed here when fdopendir fails, with errno
  // kept; ReadNames then returns false for the null.
  if (dir == nullptr) {
    int error = errno;
    ::close(fd);
    errno = error;
  }
  return ReadNames(dir, names);
}

// O_EXCL makes this fail with EEXIST when the name already exists, even as a link.
int CreateNewFile(int folder, const std::string& name) {
  // The mode a plain create would give, after the umask.
  return ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// Both names are in the same folder; an existing file named to is replaced.
int RenameInFolder(int folder, const std::string& from, const std::string& to) {
  return ::renameat(folder, from.c_str(), folder, to.c_str());
}

// Flags of 0 remove a non-folder only.
int RemoveFromFolder(int folder, const std::string& name) { return ::unlinkat(folder, name.c_str(), 0); }

int Duplicate(int fd) { return ::dup(fd); }
int Close(int fd) { return ::close(fd); }
ssize_t Read(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }

// pread and pwrite leave the descriptor's own offset alone, so positioned reads and writes can
// share one descriptor.
ssize_t ReadAt(int fd, void* buffer, size_t count, uint64_t position) {
  return ::pread(fd, buffer, count, static_cast<off_t>(position));
}

ssize_t WriteAt(int fd, const void* buffer, size_t count, uint64_t position) {
  return ::pwrite(fd, buffer, count, static_cast<off_t>(position));
}

ssize_t KernelCopy(int in, uint64_t from, int out, uint64_t to, size_t count) {
  off_t inOffset = static_cast<off_t>(from);
  off_t outOffset = static_cast<off_t>(to);
  // Local offsets keep both descriptors' offsets unmoved. The result may be less than count, 0 at
  // the end of the input, or -1 with errno set.
  return ::copy_file_range(in, &inOffset, out, &outOffset, count, 0);
}

// A length of 0 advises for the whole file.
void AdviseSequential(int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

bool OpenReaderOn(int fd, SequentialFile& reader) {
  // Reopening through /proc/self/fd gives a fresh open of the same file with its own offset; a
  // nonzero OpenRead result counts as success.
  return reader.OpenRead(("/proc/self/fd/" + std::to_string(fd)).c_str()) != 0;
}

// The wanted count is returned unchanged.
unsigned ChecksumThreads(unsigned wanted) { return wanted; }

std::string OwnExecutable() {
  std::vector<char> path(4096);
  ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink does not terminate the text, and a result that fills the whole buffer may be cut
  // short, so that case returns an empty string.
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return "";
  return std::string(path.data(), static_cast<size_t>(length));
}

}  // namespace host
