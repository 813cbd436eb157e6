/*
 * Opens an updater file as the updater reads it, and on refusal prints one line saying why. Open
 * takes a regular-file descriptor and records its facts. It then opens a second reader on that
 * descriptor and passes it to ReadOpenPackage. DescribeProblem turns the package's problem code
 * into text. ReadEntry needs a successful Open, and the destructor releases the package only after
 * one.
 */
#include "opened_package.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "tools/base/printing.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"
#include "package/status.h"
#include "tools/names/entry_names.h"

namespace {

// The stored name of the entry at fault, read again: the table is freed when
// the open fails. Its field was read whole and holds a NUL.
std::string NameAtFault(const Package& package, int fd) {
  char field[kEntryNameField + 1] = {};
  // The name field is read from the start of the entry's record. Records follow the header, which
  // follows kPackageOffset bytes: problemEntry 3 lies three record sizes past the header's end.
  uint64_t position = kPackageOffset + sizeof(PackageHeader) + uint64_t{sizeof(PackageEntry)} * package.problemEntry;
  // A short or failed read gives an empty name rather than a partial one.
  if (host::ReadAt(fd, field, kEntryNameField, position) != static_cast<ssize_t>(kEntryNameField)) return "";
  return field;
}

// Only kPackageNameUnsafe needs fd, to read the faulty name back.
std::string DescribeProblem(const Package& package, int fd) {
  switch (package.problem) {
    case kPackageCannotOpen: return Tr("cannot be opened");
    case kPackageTooShort: return Say("shorter than {1} bytes: no package", std::to_string(kPackageOffset));
    case kPackageHeaderCut: return Tr("the package header is cut short");
    case kPackageTooManyEntries:
      return Say("the package announces more than {1} entries", std::to_string(kMaxEntries));
    case kPackageNoMemory: return Tr("out of memory");
    case kPackageTableCut: return Tr("the entry table is cut short");
    case kPackageNameUnterminated:
      return Say("entry {1}: the name is not terminated within {2} bytes (damaged)",
                 std::to_string(package.problemEntry), std::to_string(kEntryNameField));
    case kPackageNameUnsafe: {
      std::string name = NameAtFault(package, fd);
      // The name is checked again so the text gives the rule it breaks.
      return EntrySubject(package.problemEntry, name.c_str()) + ": " + names::Describe(names::CheckStored(name));
    }
    case kPackageOk: break;
  }
  return Tr("unreadable");
}

}  // namespace

std::string EntrySubject(uint32_t index, const char* name) {
  return Say("entry {1} \"{2}\"", std::to_string(index), DisplayName(name));
}

OpenedPackage::~OpenedPackage() {
  if (open_) ReleasePackage(&package_);
}

bool OpenedPackage::Open(const std::string& path) {
  std::string problem;
  fd_.Reset(host::OpenRegularFile(path, &problem));
  // Both failures give the same complaint, with whatever text OpenRegularFile left in problem.
  if (fd_.get() < 0 || !host::FactsOfOpen(fd_.get(), &info_)) {
    Complain(path, problem);
    return false;
  }
  if (!host::OpenReaderOn(fd_.get(), file_)) {
    Complain(path, Tr("cannot be opened a second time for reading"));
    return false;
  }
  // On failure package_.problem and problemEntry say why, and open_ stays false.
  if (ReadOpenPackage(file_, &package_) != kStatusSuccess) {
    Complain(path, DescribeProblem(package_, fd_.get()));
    return false;
  }
  open_ = true;
  return true;
}

bool OpenedPackage::ReadEntry(uint32_t index, const std::function<void(const uint8_t*, uint32_t)>& take) {
  const PackageEntry& entry = package_.entries[index];
  uint32_t position = 0;
  if (!LocateEntry(file_, package_, entry, &position) || !file_.Seek(position)) return false;
  // Never larger than kReadPiece: a 2.5 MiB entry arrives as 1 MiB, 1 MiB and 0.5 MiB; an empty
  // one runs no loop.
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
