#include "tools/packwriter/new_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace packwriter {

namespace {

const int kAttempts = 100;
// A temporary name is "updpack-HHHHHHHHHHHHHHHH-LLLLLL.tmp": the hash of the
// target's name, then random letters. Short and of one length, it fits
// wherever the target's own name fits, and the hash finds a target's
// leftovers again.
const char kTemporaryPrefix[] = "updpack-";
const char kTemporarySuffix[] = ".tmp";
const size_t kHashDigits = 16;
const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
const size_t kRandomLetters = 6;

// what: the message, "{}" for the file and then for the system's reason.
[[noreturn]] void Fail(const char* what, const std::string& shown) {
  throw std::runtime_error(Say(what, shown, std::strerror(errno)));
}

// What the temporary names of the file named name begin with: the prefix
// and the FNV-1a hash of the name's bytes, then a dash.
std::string TemporaryStem(const std::string& name) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char digits[kHashDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return kTemporaryPrefix + std::string(digits) + "-";
}

// The files this run has placed, which are never leftovers, whatever their
// names: extract places many files in one folder.
std::set<std::pair<int, std::string>>& Placed() {
  static std::set<std::pair<int, std::string>> placed;
  return placed;
}

bool IsTemporaryOf(const std::string& name, const std::string& targetName) {
  std::string stem = TemporaryStem(targetName);
  size_t suffix = stem.size() + kRandomLetters;
  return name.size() == suffix + sizeof kTemporarySuffix - 1 && name.compare(0, stem.size(), stem) == 0 &&
         name.compare(suffix, std::string::npos, kTemporarySuffix) == 0 &&
         name.find_first_not_of(kLetters, stem.size()) == suffix;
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
  namespace fs = std::filesystem;
  fs::path path = fs::u8path(target);
  std::string stem = TemporaryStem(path.filename().u8string());
  std::random_device random;
  for (int attempt = 0; attempt < kAttempts && fd_.get() < 0; ++attempt) {
    std::string name = stem;
    for (size_t i = 0; i < kRandomLetters; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    name_ = (path.parent_path() / fs::u8path(name + kTemporarySuffix)).u8string();
    fd_.Reset(host::CreateTemporaryFile(folder, name_));
    if (fd_.get() < 0 && errno != EEXIST) break;
  }
  if (fd_.get() < 0) Fail(N_("{1}: cannot create a temporary file beside it: {2}"), shown);
}

NewFileBeside::~NewFileBeside() {
  if (!placed_) host::DiscardTemporaryFile(fd_.Release(), folder_, name_);
}

std::string NewFileBeside::Close() {
  if (!host::CloseTemporaryFile(fd_.Release(), folder_, name_)) Fail(N_("{1}: cannot write: {2}"), shown_);
  return name_;
}

void NewFileBeside::Place() {
  switch (host::PlaceTemporaryFile(fd_.Release(), folder_, name_, target_)) {
    case host::Placing::WriteFailed: Fail(N_("{1}: cannot write: {2}"), shown_);
    case host::Placing::RenameFailed: Fail(N_("{1}: cannot rename the finished file into place: {2}"), shown_);
    case host::Placing::Done: break;
  }
  placed_ = true;
  Placed().insert({folder_, target_});
}

}  // namespace packwriter
