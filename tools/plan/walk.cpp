#include "tools/plan/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/base/descriptor.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace {

// Large enough that the calls cost nothing beside the copying, small enough
// to stay in the caches while both halves are compared.
const size_t kCompareChunk = 256 << 10;

const char* const kCannotBeRead = N_("{1}: cannot be read: {2}");

// problem: English with two places, the path's and the system's reason.
[[noreturn]] void FailIo(const char* problem, const std::string& path) {
  throw std::runtime_error(Say(problem, path, std::strerror(errno)));
}

// Opens path to be read through once, from start to end.
int OpenToCompare(const std::string& path) {
  std::string problem;
  int fd = host::OpenRegularFile(path, &problem);
  if (fd < 0) FailIo(kCannotBeRead, path);
  host::AdviseSequential(fd);
  return fd;
}

void ReadFull(int fd, char* buffer, size_t length, const std::string& path) {
  while (length > 0) {
    ssize_t done = host::Read(fd, buffer, length);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) FailIo(kCannotBeRead, path);
    if (done == 0) throw std::runtime_error(Say("{1}: became shorter while it was compared", path));
    buffer += done;
    length -= static_cast<size_t>(done);
  }
}

void ListFolder(const std::string& root, const std::string& prefix, bool recursive, const ExcludeGlobs& excludes,
                ReleaseTree& tree, std::vector<std::string>* excluded) {
  std::string folder = prefix.empty() ? root : root + "/" + prefix;
  std::vector<std::string> names;
  if (!host::FolderNames(folder, &names)) FailIo(N_("{1}: cannot list the folder: {2}"), folder);
  for (const std::string& name : names) {
    std::string path = prefix.empty() ? name : prefix + "/" + name;
    host::FileFacts facts;
    if (!host::FactsOfPath(root + "/" + path, false, &facts)) FailIo(kCannotBeRead, root + "/" + path);
    bool isFolder = facts.kind == host::Kind::Folder;
    if (excludes.Matches(path, isFolder)) {
      excluded->push_back(isFolder ? path + "/" : path);
      continue;
    }
    tree[path] = facts;
    if (isFolder && recursive) ListFolder(root, path, recursive, excludes, tree, excluded);
  }
}

}  // namespace

ReleaseTree ListTree(const std::string& root, bool recursive, const ExcludeGlobs& excludes,
                     std::vector<std::string>* excluded) {
  host::FileFacts facts;
  if (!host::FactsOfPath(root, true, &facts)) FailIo(kCannotBeRead, root);
  if (facts.kind != host::Kind::Folder) throw std::runtime_error(Say("{1}: not a folder", root));
  ReleaseTree tree;
  ListFolder(root, "", recursive, excludes, tree, excluded);
  return tree;
}

bool SameContent(const std::string& a, const std::string& b, uint64_t size) {
  // One pair of buffers for the whole run: fresh ones for each of thousands
  // of files would be faulted in again each time.
  static std::vector<char> bufferA(kCompareChunk), bufferB(kCompareChunk);
  base::Descriptor fileA(OpenToCompare(a));
  base::Descriptor fileB(OpenToCompare(b));
  for (uint64_t done = 0; done < size;) {
    size_t length = static_cast<size_t>(std::min<uint64_t>(kCompareChunk, size - done));
    ReadFull(fileA.get(), bufferA.data(), length, a);
    ReadFull(fileB.get(), bufferB.data(), length, b);
    if (std::memcmp(bufferA.data(), bufferB.data(), length) != 0) return false;
    done += length;
  }
  return true;
}
