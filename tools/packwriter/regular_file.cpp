#include "tools/packwriter/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace packwriter {

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of another kind";
}

}  // namespace

std::string NotRegularProblem(mode_t mode) {
  return S_ISREG(mode) ? "" : std::string("not a regular file (") + KindOf(mode) + ")";
}

int OpenRegularFile(const std::string& path, std::string* problem) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *problem = std::string("cannot be opened: ") + std::strerror(errno);
    return -1;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    *problem = std::string("cannot be read: ") + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    *problem = NotRegularProblem(info.st_mode);
    ::close(fd);
    return -1;
  }
  // Reads of a regular file never block; the flag is dropped all the same so
  // that the descriptor behaves as a plain open's.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace packwriter
