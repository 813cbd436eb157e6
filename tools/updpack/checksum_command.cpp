#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands.h"
#include "tools/packwriter/regular_file.h"

namespace {

bool ChecksumOf(FILE* file, PackageChecksum* state) {
  std::vector<char> buffer(1 << 20);
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    AddToChecksum(state, buffer.data(), static_cast<uint32_t>(got));
  }
  return !std::ferror(file);
}

}  // namespace

int ChecksumCommand(const std::vector<std::string>& paths) {
  int status = kExitOk;
  for (const std::string& path : paths) {
    bool standardInput = path == "-";
    FILE* file = stdin;
    if (!standardInput) {
      // A FIFO or a device is refused rather than waited on; "-" reads a pipe.
      std::string problem;
      int fd = packwriter::OpenRegularFile(path, &problem);
      file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
      if (file == nullptr) {
        if (fd >= 0) ::close(fd);
        Complain(path, fd >= 0 ? std::string("cannot be read: ") + std::strerror(errno) : problem);
        status = kExitFailure;
        continue;
      }
    }
    PackageChecksum state = {};
    bool read = ChecksumOf(file, &state);
    if (!standardInput) std::fclose(file);
    if (!read) {
      Complain(path, std::string("cannot be read: ") + std::strerror(errno));
      status = kExitFailure;
      continue;
    }
    std::printf("%s  %s\n", DigestHex(state).c_str(), path.c_str());
  }
  return status;
}
