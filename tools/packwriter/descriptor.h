// The tools' one owner of a POSIX file descriptor, and their one loop that
// writes a whole buffer.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace packwriter {

// Closes the descriptor it holds, if any, when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(-1); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes the one held and takes fd.
  void Reset(int fd);
  // Hands the descriptor over; nothing is held after.
  int Release();

 private:
  int fd_;
};

// Writes all length bytes at position, going on after interrupted and short
// writes. False with errno set when a write fails; a file system that takes
// no byte counts as full (ENOSPC).
bool WriteAllAt(int fd, const void* data, size_t length, uint64_t position);

}  // namespace packwriter
