#include "opened_package.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "tools/base/printing.h"
#include "tools/platform/host.h"
#include "package/status.h"
#include "tools/base/sha256.h"
#include "tools/names/entry_names.h"
#include "stub_location.h"
#include "tools/pe/pe_image.h"

namespace {

// The stored name of the entry at fault, read again: the table is freed when
// the open fails. Its field was read whole and holds a NUL.
std::string NameAtFault(const Package& package, int fd) {
  char field[kEntryNameField + 1] = {};
  uint64_t position = kPackageOffset + sizeof(PackageHeader) + uint64_t{sizeof(PackageEntry)} * package.problemEntry;
  if (host::ReadAt(fd, field, kEntryNameField, position) != static_cast<ssize_t>(kEntryNameField)) return "";
  return field;
}

std::string DescribeProblem(const Package& package, int fd) {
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
    case kPackageNameUnsafe: {
      std::string name = NameAtFault(package, fd);
      return EntrySubject(package.problemEntry, name.c_str()) + ": " + names::Describe(names::CheckStored(name));
    }
    case kPackageOk: break;
  }
  return "unreadable";
}

}  // namespace

std::string EntrySubject(uint32_t index, const char* name) {
  return "entry " + std::to_string(index) + " \"" + DisplayName(name) + "\"";
}

OpenedPackage::~OpenedPackage() {
  if (open_) ReleasePackage(&package_);
}

bool OpenedPackage::Open(const std::string& path) {
  std::string problem;
  fd_.Reset(host::OpenRegularFile(path, &problem));
  if (fd_.get() < 0 || !host::FactsOfOpen(fd_.get(), &info_)) {
    Complain(path, problem);
    return false;
  }
  if (!host::OpenReaderOn(fd_.get(), file_)) {
    Complain(path, "cannot be opened a second time for reading");
    return false;
  }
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
  std::vector<uint8_t> buffer(std::min(entry.size, kReadPiece));
  for (uint32_t left = entry.size; left > 0;) {
    uint32_t piece = std::min(left, kReadPiece);
    if (file_.Read(buffer.data(), piece) != piece) return false;
    take(buffer.data(), piece);
    left -= piece;
  }
  return true;
}

uint64_t EntriesEnd(const Package& package) {
  uint64_t end = package.dataAreaBase;
  for (uint32_t i = 0; i < package.entryCount; ++i) {
    end = std::max(end, uint64_t{package.dataAreaBase} + package.entries[i].offset + package.entries[i].size);
  }
  return end;
}

std::vector<uint8_t> ReadHead(int fd) {
  std::vector<uint8_t> head(kPackageOffset);
  ssize_t got = host::ReadAt(fd, head.data(), head.size(), 0);
  head.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return head;
}

bool ReadGameOf(const std::vector<uint8_t>& head, game::Game* game, std::string* why) {
  if (head.empty()) {
    *why = "the stub cannot be read";
    return false;
  }
  std::string problem;
  if (game::FindRecord(head.data(), head.size(), game, &problem) != game::npos) return true;
  *why = problem.empty() ? "the stub holds no game record (not an updater made from this tool's stub)"
                         : "the stub " + problem;
  return false;
}

SignatureFacts ReadSignatureOf(const OpenedPackage& opened, const std::vector<uint8_t>& head) {
  SignatureFacts facts;
  if (!pe::CertificateTable(head.data(), head.size(), &facts.offset, &facts.size)) return facts;
  facts.present = true;
  uint64_t size = opened.info().size;
  uint64_t end = EntriesEnd(opened.package());
  uint64_t last = uint64_t{facts.offset} + facts.size;
  if (facts.offset < end) {
    facts.coverage = "it lies inside the package: damaged, or not this file's";
  } else if (last > size) {
    facts.coverage = "it is cut short: it reaches " + std::to_string(last - size) + " bytes past the end of the file";
  } else if (last < size) {
    facts.coverage = std::to_string(size - last) + " bytes after it are not covered";
  } else {
    facts.coverage = "after the package, to the end of the file: it covers the whole file but itself";
    facts.coversAll = true;
  }
  return facts;
}

bool ReadResourcesOf(const std::vector<uint8_t>& head, pe::ResourceSummary* summary, std::string* why) {
  std::vector<uint8_t> image = ImageOf(head);
  *why = image.empty() ? "the stub is no image whose resources can be read" : pe::DescribeResources(image, summary);
  return why->empty();
}

namespace {

std::string IconLine(const pe::ResourceSummary& summary) {
  if (summary.icon.empty()) return "none";
  std::string line = std::to_string(summary.icon.size()) + (summary.icon.size() == 1 ? " image:" : " images:");
  for (const pe::IconImage& image : summary.icon) {
    unsigned width = image.width == 0 ? 256 : image.width, height = image.height == 0 ? 256 : image.height;
    line += " " + std::to_string(width) + "x" + std::to_string(height);
  }
  return line;
}

std::string VersionLine(const pe::ResourceSummary& summary) {
  if (!summary.hasVersion) return "none";
  const pe::VersionInfo& v = summary.version;
  std::string line = std::to_string(v.fileVersion[0]) + "." + std::to_string(v.fileVersion[1]) + "." +
                     std::to_string(v.fileVersion[2]) + "." + std::to_string(v.fileVersion[3]);
  const std::pair<const char*, const std::string*> strings[] = {
      {"ProductName", &v.productName},         {"CompanyName", &v.companyName},
      {"FileDescription", &v.fileDescription}, {"LegalCopyright", &v.legalCopyright},
      {"ProductVersion", &v.productVersionText}};
  for (const auto& [name, value] : strings) {
    if (!value->empty()) line += std::string("; ") + name + " \"" + *value + "\"";
  }
  return line;
}

std::string ElevationLine(const pe::ResourceSummary& summary) {
  if (!summary.hasManifest) return "not asked (no manifest): Windows elevates it by its name alone";
  if (summary.asksForAdministrator) return "asks for administrator rights (its manifest)";
  return "not asked (its manifest says " + (summary.executionLevel.empty() ? std::string("no level") : summary.executionLevel) + ")";
}

}  // namespace

void PrintFileFacts(const OpenedPackage& opened) {
  game::Game served;
  std::string why;
  std::vector<uint8_t> head = ReadHead(opened.descriptor());
  bool known = ReadGameOf(head, &served, &why);
  host::Printf(stdout, "game: %s\n", known ? game::Describe(served).c_str() : ("unknown: " + why).c_str());
  pe::ResourceSummary resources;
  if (ReadResourcesOf(head, &resources, &why)) {
    host::Printf(stdout, "icon: %s\nversion: %s\nelevation: %s\n", IconLine(resources).c_str(),
                 VersionLine(resources).c_str(), ElevationLine(resources).c_str());
  } else {
    host::Printf(stdout, "resources: unknown: %s\n", why.c_str());
  }
  uint64_t size = opened.info().size;
  uint64_t end = EntriesEnd(opened.package());
  host::Printf(stdout, "file size: %llu\n", static_cast<unsigned long long>(size));
  if (size >= end) {
    host::Printf(stdout, "bytes after the last entry: %llu%s\n", static_cast<unsigned long long>(size - end),
                size > end ? " (not read by the updater; an appended signature, for example)" : "");
  } else {
    host::Printf(stdout, "bytes after the last entry: none; the entries reach %llu bytes past the end of the file\n",
                static_cast<unsigned long long>(end - size));
  }
  SignatureFacts signature = ReadSignatureOf(opened, head);
  if (signature.present) {
    host::Printf(stdout, "signature: %u bytes at byte %u; %s\n", signature.size, signature.offset,
                 signature.coverage.c_str());
  } else {
    host::Printf(stdout, "signature: none\n");
  }
  host::Printf(stdout, "sha256: %s\n", Sha256OfDescriptor(opened.descriptor()).c_str());
}
