#include "tools/packwriter/new_file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

#include "tools/platform/host.h"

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
    fd_.Reset(host::CreateNewFile(folder, name_));
    if (fd_.get() < 0 && errno != EEXIST) break;
  }
  if (fd_.get() < 0) Fail("cannot create a temporary file beside it", shown);
}

NewFileBeside::~NewFileBeside() {
  fd_.Reset(-1);
  if (!placed_) host::RemoveFromFolder(folder_, name_);
}

void NewFileBeside::Place() {
  if (host::Close(fd_.Release()) != 0) Fail("cannot write", shown_);
  if (host::RenameInFolder(folder_, name_, target_) != 0) {
    Fail("cannot rename the finished file into place", shown_);
  }
  placed_ = true;
}

}  // namespace packwriter
