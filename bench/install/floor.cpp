// The floor for the installation benchmark: what copying the files costs
// when each one is read whole with one read and written whole with one write,
// through one buffer of exactly its size, and nothing else is done.
//
//   bench_floor [--look] DEST FILE...    copies each FILE to DEST/<its name>
//
// --look also reads every byte of each buffer once, between the read and the
// write, as any installer that checks its data must: the floor of such an
// installer. On some virtual machines the first touch of a fresh page by the
// program, after the kernel filled it, costs microseconds; the plain floor
// never touches its buffer and so never pays it.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One call moves the whole count on a regular file; the loop only covers
// signals and the kernel's 2 GiB cap per call.
bool Transfer(int fd, char* buffer, size_t size, bool writing) {
  size_t done = 0;
  while (done < size) {
    ssize_t moved = writing ? write(fd, buffer + done, size - done) : read(fd, buffer + done, size - done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return false;
    done += static_cast<size_t>(moved);
  }
  return true;
}

// Reads every byte: a word sum that the compiler cannot drop.
volatile uint64_t gLooked;
void Look(const char* buffer, size_t size) {
  uint64_t sum = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    memcpy(&word, buffer + i, 8);
    sum += word;
  }
  for (; i < size; ++i) sum += static_cast<unsigned char>(buffer[i]);
  gLooked = gLooked + sum;
}

bool CopyFile(const char* source, const char* folder, bool look) {
  const char* slash = strrchr(source, '/');
  const char* name = slash == nullptr ? source : slash + 1;
  char target[4096];
  if (snprintf(target, sizeof target, "%s/%s", folder, name) >= static_cast<int>(sizeof target)) return false;

  int in = open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info;
  if (fstat(in, &info) != 0) {
    close(in);
    return false;
  }
  size_t size = static_cast<size_t>(info.st_size);
  char* buffer = static_cast<char*>(malloc(size == 0 ? 1 : size));
  bool ok = buffer != nullptr && Transfer(in, buffer, size, false);
  close(in);
  if (ok && look) Look(buffer, size);
  if (ok) {
    int out = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ok = out >= 0 && Transfer(out, buffer, size, true);
    if (out >= 0 && close(out) != 0) ok = false;
  }
  free(buffer);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool look = argc > 1 && strcmp(argv[1], "--look") == 0;
  if (look) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: bench_floor [--look] DEST FILE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    if (!CopyFile(argv[i], argv[1], look)) {
      fprintf(stderr, "bench_floor: %s: %s\n", argv[i], strerror(errno));
      return 1;
    }
  }
  return 0;
}
