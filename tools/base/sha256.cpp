/*
 * Hashes a byte range of a descriptor in 1 MiB positioned reads, without moving the file offset,
 * and returns lowercase hex through HexOf. The whole-file form is the range up to UINT64_MAX.
 */
#include "tools/base/sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "tools/base/printing.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"

std::string Sha256OfDescriptor(int fd) { return Sha256OfRange(fd, 0, UINT64_MAX); }

std::string Sha256OfRange(int fd, uint64_t from, uint64_t to) {
  host::Sha256 hash;
  std::vector<char> buffer(1 << 20);
  for (uint64_t position = from; position < to;) {
    // Never more than the buffer or than is left of the range.
    size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), to - position));
    ssize_t got = host::ReadAt(fd, buffer.data(), want, position);
    // An interrupted read is retried at the same position.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error(Say("cannot read the file for its SHA-256: {1}", std::strerror(errno)));
    // End of file: a range past the end hashes only what exists.
    if (got == 0) break;
    hash.Add(buffer.data(), static_cast<size_t>(got));
    position += static_cast<uint64_t>(got);
  }
  std::vector<uint8_t> digest = hash.Finish();
  return HexOf(digest.data(), digest.size());
}
