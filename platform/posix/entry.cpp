// The native updater's process entry: like the Windows start-up code, it
// calls WinMain once, reads no arguments, and exits with its result.
#include <signal.h>

#include "platform/platform.h"

int main() {
  // Windows knows no file size limit that kills the writer: a write past
  // RLIMIT_FSIZE must fail as a write to a full disk does.
  signal(SIGXFSZ, SIG_IGN);
  return WinMain(nullptr, nullptr, nullptr, 1);
}
