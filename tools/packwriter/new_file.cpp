#include "tools/packwriter/new_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tools/platform/host.h"

namespace packwriter {

namespace {

const int kAttempts = 100;
const char kTemporaryMark[] = ".tmp-";
const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
const size_t kRandomLetters = 6;

[[noreturn]] void Fail(const std::string& what, const std::string& shown) {
  throw std::runtime_error(shown + ": " + what + ": " + std::strerror(errno));
}

// The files this run has placed: extracting a package whose entries are
// named "a.tmp-abc123" and "a" must not take the first for a leftover.
std::set<std::pair<int, std::string>>& Placed() {
  static std::set<std::pair<int, std::string>> placed;
  return placed;
}

bool IsTemporaryOf(const std::string& name, const std::string& target) {
  std::string prefix = target + kTemporaryMark;
  return name.size() == prefix.size() + kRandomLetters && name.compare(0, prefix.size(), prefix) == 0 &&
         name.find_first_not_of(kLetters, prefix.size()) == std::string::npos;
}

// Removes the temporary files of target that runs killed while writing it
// left behind; those of runs still writing it stay.
void RemoveAbandoned(int folder, const std::string& target) {
  namespace fs = std::filesystem;
  fs::path path = fs::u8path(target);
  fs::path parent = path.parent_path();
  std::vector<std::string> names;
  if (!host::FolderNamesAt(folder, parent.u8string(), &names)) return;
  for (const std::string& name : names) {
    if (!IsTemporaryOf(name, path.filename().u8string())) continue;
    std::string beside = (parent / fs::u8path(name)).u8string();
    if (Placed().count({folder, beside}) == 0) host::RemoveIfAbandoned(folder, beside);
  }
}

}  // namespace

NewFileBeside::NewFileBeside(int folder, const std::string& target, const std::string& shown)
    : folder_(folder), target_(target), shown_(shown) {
  RemoveAbandoned(folder, target);
  std::random_device random;
  for (int attempt = 0; attempt < kAttempts && fd_.get() < 0; ++attempt) {
    name_ = target + kTemporaryMark;
    for (size_t i = 0; i < kRandomLetters; ++i) name_ += kLetters[random() % (sizeof kLetters - 1)];
    fd_.Reset(host::CreateTemporaryFile(folder, name_));
    if (fd_.get() < 0 && errno != EEXIST) break;
  }
  if (fd_.get() < 0) Fail("cannot create a temporary file beside it", shown);
}

NewFileBeside::~NewFileBeside() {
  if (!placed_) host::DiscardTemporaryFile(fd_.Release(), folder_, name_);
}

std::string NewFileBeside::Close() {
  if (!host::CloseTemporaryFile(fd_.Release(), folder_, name_)) Fail("cannot write", shown_);
  return name_;
}

void NewFileBeside::Place() {
  switch (host::PlaceTemporaryFile(fd_.Release(), folder_, name_, target_)) {
    case host::Placing::WriteFailed: Fail("cannot write", shown_);
    case host::Placing::RenameFailed: Fail("cannot rename the finished file into place", shown_);
    case host::Placing::Done: break;
  }
  placed_ = true;
  Placed().insert({folder_, target_});
}

}  // namespace packwriter
