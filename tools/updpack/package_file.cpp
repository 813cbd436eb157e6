/*
 * Opens an updater file through OpenPackageAt, names the reason when it is refused, streams entry
 * data and prints facts about the file. ReadEntry needs a successful Open. It places each entry at
 * the data-area base plus its offset and hands its bytes to a callback in pieces of at most
 * kReadPiece. PrintFileFacts compares the file's size with where the last entry ends and prints
 * the file's SHA-256.
 */
#include "package_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "package/status.h"
#include "sha256.h"

namespace {

const uint32_t kReadPiece = 1 << 20;

std::string DescribeProblem(const Package& package) {
  std::string entry = "entry " + std::to_string(package.problemEntry);
  switch (package.problem) {
    case kPackageCannotOpen: return "cannot be opened";
    case kPackageTooShort: return "shorter than " + std::to_string(kPackageOffset) + " bytes: no package";
    case kPackageHeaderCut: return "the package header is cut short";
    case kPackageTooManyEntries:
      return "the package announces more than " + std::to_string(kMaxEntries) + " entries";
    case kPackageNoMemory: return "out of memory";
    case kPackageTableCut: return "the entry table is cut short";
    case kPackageNameUnterminated:
      return entry + ": the name is not terminated within " + std::to_string(kEntryNameField) + " bytes (damaged)";
    case kPackageNameUnsafe: return entry + ": the name could leave the install folder (unsafe)";
    case kPackageOk: break;
  }
  return "unreadable";
}

}  // namespace

OpenedPackage::~OpenedPackage() {
  // Only a successful Open leaves a package to release.
  if (open_) ReleasePackage(&package_);
}

bool OpenedPackage::Open(const std::string& path) {
  if (OpenPackageAt(file_, path.c_str(), &package_) != kStatusSuccess) {
    Complain(path, DescribeProblem(package_));
    return false;
  }
  open_ = true;
  return true;
}

bool OpenedPackage::ReadEntry(uint32_t index, const std::function<void(const uint8_t*, uint32_t)>& take) {
  const PackageEntry& entry = package_.entries[index];
  // Summed in 64 bits so a base and offset near 4 GiB cannot wrap; anything past kMaxSeekPosition
  // is refused before the 32-bit seek.
  uint64_t position = uint64_t{package_.dataAreaBase} + entry.offset;
  if (position > kMaxSeekPosition || !file_.Seek(static_cast<uint32_t>(position))) return false;
  std::vector<uint8_t> buffer(std::min(entry.size, kReadPiece));
  for (uint32_t left = entry.size; left > 0;) {
    uint32_t piece = std::min(left, kReadPiece);
    // A short read returns false after take has already seen the earlier pieces.
    if (file_.Read(buffer.data(), piece) != piece) return false;
    take(buffer.data(), piece);
    left -= piece;
  }
  return true;
}

void PrintFileFacts(const std::string& path, const Package& package) {
  struct stat info;
  // A file that cannot be stat'ed prints nothing at all.
  if (stat(path.c_str(), &info) != 0) return;
  uint64_t size = static_cast<uint64_t>(info.st_size);
  // Starts at the base so an empty table measures from the data area. With base 100, entries at
  // offset 0 size 10 and offset 10 size 5 give end 115.
  uint64_t end = package.dataAreaBase;
  for (uint32_t i = 0; i < package.entryCount; ++i) {
    end = std::max(end, uint64_t{package.dataAreaBase} + package.entries[i].offset + package.entries[i].size);
  }
  std::printf("file size: %llu\n", static_cast<unsigned long long>(size));
  // With end 115, a 120-byte file shows 5 bytes after the last entry, and a 110-byte one shows
  // entries reaching 5 bytes past its end.
  if (size >= end) {
    std::printf("bytes after the last entry: %llu%s\n", static_cast<unsigned long long>(size - end),
                size > end ? " (not read by the updater; an appended signature, for example)" : "");
  } else {
    std::printf("bytes after the last entry: none; the entries reach %llu bytes past the end of the file\n",
                static_cast<unsigned long long>(end - size));
  }
  std::printf("sha256: %s\n", Sha256OfFile(path).c_str());
}
