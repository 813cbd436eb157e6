/*
 * Lists a release folder as a sorted map of relative paths, never following links inside it, and
 * compares two files byte by byte. ListTree checks the root, then ListFolder recurses depth first,
 * filling the shared tree and excluded list. SameContent reads both files in step through
 * ReadFull, chunk by chunk, into two buffers kept for the whole process.
 */
#include "release_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/packwriter/descriptor.h"

namespace {

// Large enough that the calls cost nothing beside the copying, small enough
// to stay in the caches while both halves are compared.
const size_t kCompareChunk = 256 << 10;

// Reads errno at the throw, so callers must leave the failing call's errno in place until here.
[[noreturn]] void FailIo(const std::string& what, const std::string& path) {
  throw std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

// Opens path to be read through once, from start to end.
int OpenToCompare(const std::string& path) {
  // O_NOFOLLOW makes a path that is a link fail to open instead of comparing its target.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) FailIo("cannot be read", path);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

void ReadFull(int fd, char* buffer, size_t length, const std::string& path) {
  while (length > 0) {
    ssize_t done = ::read(fd, buffer, length);
    // An interrupted read is retried; a read of zero bytes before length is reached means the file
    // ended early, which is reported rather than compared as shorter.
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) FailIo("cannot be read", path);
    if (done == 0) throw std::runtime_error(path + ": became shorter while it was compared");
    buffer += done;
    length -= static_cast<size_t>(done);
  }
}

NodeKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return NodeKind::File;
  if (S_ISDIR(mode)) return NodeKind::Folder;
  if (S_ISLNK(mode)) return NodeKind::Link;
  return NodeKind::Other;
}

void ListFolder(const std::string& root, const std::string& prefix, const ExcludeGlobs& excludes, ReleaseTree& tree,
                std::vector<std::string>* excluded) {
  std::string folder = prefix.empty() ? root : root + "/" + prefix;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) FailIo("cannot list the folder", folder);
  std::vector<std::string> names;
  // errno is cleared because readdir returns null both at the end and on failure; only a changed
  // errno tells them apart.
  errno = 0;
  while (dirent* item = ::readdir(dir)) {
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) names.push_back(item->d_name);
  }
  int listError = errno;
  ::closedir(dir);
  // closedir may overwrite errno, and FailIo reads it, so the listing's error is put back.
  errno = listError;
  if (listError != 0) FailIo("cannot list the folder", folder);
  // Names are gathered and the handle closed first, so recursion holds at most one open folder
  // whatever the depth.
  for (const std::string& name : names) {
    std::string path = prefix.empty() ? name : prefix + "/" + name;
    struct stat info;
    if (::lstat((root + "/" + path).c_str(), &info) != 0) FailIo("cannot be read", root + "/" + path);
    NodeKind kind = KindOf(info.st_mode);
    // An excluded folder is skipped whole: nothing below it is listed or reported.
    if (excludes.Matches(path)) {
      excluded->push_back(kind == NodeKind::Folder ? path + "/" : path);
      continue;
    }
    tree[path] = {kind, kind == NodeKind::File ? static_cast<uint64_t>(info.st_size) : 0};
    if (kind == NodeKind::Folder) ListFolder(root, path, excludes, tree, excluded);
  }
}

}  // namespace

// Flags 0: '*' matches '/' and leading dots, so "*.log" matches "logs/a.log".
bool ExcludeGlobs::Matches(const std::string& path) const {
  return std::any_of(globs_.begin(), globs_.end(),
                     [&](const std::string& glob) { return ::fnmatch(glob.c_str(), path.c_str(), 0) == 0; });
}

ReleaseTree ListTree(const std::string& root, const ExcludeGlobs& excludes, std::vector<std::string>* excluded) {
  struct stat info;
  if (::stat(root.c_str(), &info) != 0) FailIo("cannot be read", root);
  if (!S_ISDIR(info.st_mode)) throw std::runtime_error(root + ": not a folder");
  ReleaseTree tree;
  ListFolder(root, "", excludes, tree, excluded);
  return tree;
}

bool SameContent(const std::string& a, const std::string& b, uint64_t size) {
  // One pair of buffers for the whole run: fresh ones for each of thousands
  // of files would be faulted in again each time.
  static std::vector<char> bufferA(kCompareChunk), bufferB(kCompareChunk);
  packwriter::Descriptor fileA(OpenToCompare(a));
  packwriter::Descriptor fileB(OpenToCompare(b));
  // Only size bytes are read from each file; a file that ends sooner throws from ReadFull.
  for (uint64_t done = 0; done < size;) {
    size_t length = static_cast<size_t>(std::min<uint64_t>(kCompareChunk, size - done));
    ReadFull(fileA.get(), bufferA.data(), length, a);
    ReadFull(fileB.get(), bufferB.data(), length, b);
    if (std::memcmp(bufferA.data(), bufferB.data(), length) != 0) return false;
    done += length;
  }
  return true;
}
