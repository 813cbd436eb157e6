/*
 * Prints a checksum line for each path, reading "-" as binary standard input and any other path
 * only as a regular file. Each file's bytes go through AddToChecksum in 1 MiB pieces, and
 * DigestHex formats the result. A path that cannot be opened or read is reported and makes the
 * status a failure, while the rest are still checked.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands.h"
#include "tools/base/printing.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"
#include "tools/platform/host.h"

namespace {

const int kStandardInput = 0;

// Returns true only at end of file. EINTR is retried, and any other error returns false with errno
// left for the caller's message.
bool ChecksumOf(int fd, PackageChecksum* state) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t got = host::Read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    AddToChecksum(state, buffer.data(), static_cast<uint32_t>(got));
  }
}

}  // namespace

int ChecksumCommand(const std::vector<std::string>& paths) {
  int status = kExitOk;
  for (const std::string& path : paths) {
    bool standardInput = path == "-";
    int fd = kStandardInput;
    if (standardInput) {
      host::BinaryStandardInput();
    } else {
      // A FIFO or a device is refused rather than waited on; "-" reads a pipe.
      std::string problem;
      fd = host::OpenRegularFile(path, &problem);
      if (fd < 0) {
        Complain(path, problem);
        status = kExitFailure;
        continue;
      }
    }
    // The state starts from zero for each path, so each digest covers one file only.
    PackageChecksum state = {};
    bool read = ChecksumOf(fd, &state);
    // Only a descriptor this loop opened is closed; standard input stays open.
    if (!standardInput) host::Close(fd);
    if (!read) {
      Complain(path, Say("cannot be read: {1}", std::strerror(errno)));
      status = kExitFailure;
      continue;
    }
    host::Printf(stdout, "%s  %s\n", DigestHex(state).c_str(), path.c_str());
  }
  return status;
}
