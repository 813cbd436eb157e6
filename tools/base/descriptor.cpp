/*
 * Holds one POSIX descriptor and closes it when the holder goes or takes another; Release hands it
 * over without closing. WriteAllAt repeats positioned writes until every byte is written.
 * ReadSmallFile holds its descriptor in a Descriptor, so it is closed on every return path.
 */
#include "tools/base/descriptor.h"

#include <cerrno>
#include <cstring>

#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace base {

void Descriptor::Reset(int fd) {
  // -1 means nothing is held, so nothing is closed.
  if (fd_ >= 0) host::Close(fd_);
  fd_ = fd;
}

int Descriptor::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

bool WriteAllAt(int fd, const void* data, size_t length, uint64_t position) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t done = host::WriteAt(fd, p, length, position);
    // An interrupted write wrote nothing and is simply retried at the same position.
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      // A write that took no bytes leaves errno unset, so it is set here to give the caller a
      // reason.
      if (done == 0) errno = ENOSPC;
      return false;
    }
    p += done;
    // After a short write, the next write goes on from the first byte not yet written, at the
    // matching file position.
    position += static_cast<uint64_t>(done);
    length -= static_cast<size_t>(done);
  }
  return true;
}

// Reads in 16 KiB blocks and stops as soon as the total passes limit, so at most limit plus one
// block is read. With limit 100, a 100-byte file succeeds on the following empty read, while a
// 101-byte file fails. On failure *bytes may hold a partial read.
std::string ReadSmallFile(const std::string& path, size_t limit, std::string* bytes) {
  std::string problem;
  Descriptor fd(host::OpenRegularFile(path, &problem));
  // OpenRegularFile has filled problem.
  if (fd.get() < 0) return problem;
  bytes->clear();
  char buffer[16384];
  for (;;) {
    ssize_t got = host::Read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Say("cannot be read: {1}", std::strerror(errno));
    if (got == 0) return "";
    bytes->append(buffer, static_cast<size_t>(got));
    if (bytes->size() > limit) return Say("is larger than {1} bytes", std::to_string(limit));
  }
}

}  // namespace base
