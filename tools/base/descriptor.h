// The tools' one owner of a POSIX file descriptor, their one loop that
// writes a whole buffer, and their one reader of a small file whole.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace base {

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

// The regular file at path, read whole into *bytes when it holds at most
// limit bytes. "" then, else what is wrong as a phrase that follows the
// file's name ("cannot be read: ...", "is larger than N bytes").
std::string ReadSmallFile(const std::string& path, size_t limit, std::string* bytes);

}  // namespace base
