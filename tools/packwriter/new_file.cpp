#include "tools/packwriter/new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

namespace packwriter {

namespace {

const int kAttempts = 100;

[[noreturn]] void Fail(const std::string& what, const std::string& shown) {
  throw std::runtime_error(shown + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

NewFileBeside::NewFileBeside(int folder, const std::string& target, const std::string& shown)
    : folder_(folder), target_(target), shown_(shown) {
  std::random_device random;
  const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < kAttempts && fd_.get() < 0; ++attempt) {
    name_ = target + ".tmp-";
    for (int i = 0; i < 6; ++i) name_ += kLetters[random() % (sizeof kLetters - 1)];
    // The mode a plain create would give, after the umask.
    fd_.Reset(::openat(folder, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd_.get() < 0 && errno != EEXIST) break;
  }
  if (fd_.get() < 0) Fail("cannot create a temporary file beside it", shown);
}

NewFileBeside::~NewFileBeside() {
  fd_.Reset(-1);
  if (!placed_) ::unlinkat(folder_, name_.c_str(), 0);
}

void NewFileBeside::Place() {
  if (::close(fd_.Release()) != 0) Fail("cannot write", shown_);
  if (::renameat(folder_, name_.c_str(), folder_, target_.c_str()) != 0) {
    Fail("cannot rename the finished file into place", shown_);
  }
  placed_ = true;
}

}  // namespace packwriter
