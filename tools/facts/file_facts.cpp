/*
 * Builds a FileFacts in two stages for one package. FactsOf copies each entry with its file
 * position (data area base plus offset). It then reads the file's head once and derives the game
 * record, resources and signature from that same buffer, and finally digests the whole descriptor.
 * Check later fills one entry's outcome and checksum at a time, so it needs FactsOf's entries,
 * taken from the same package, to be in place first.
 */
#include "tools/facts/file_facts.h"

#include <algorithm>

#include "package/install.h"
#include "package/package_format.h"
#include "platform/block.h"
#include "tools/base/printing.h"
#include "tools/base/sha256.h"
#include "tools/messages/messages.h"
#include "tools/pe/pe_image.h"
#include "tools/platform/host.h"

namespace facts {

namespace {

// The farthest end of any entry's data, summed in 64 bits so that base plus offset plus size
// cannot wrap; with no entries it is the data area base. Example: base 0x1000 and entries (0,
// 0x200) and (0x300, 0x10) give 0x1310.
uint64_t EntriesEnd(const Package& package) {
  uint64_t end = package.dataAreaBase;
  for (uint32_t i = 0; i < package.entryCount; ++i) {
    end = std::max(end, uint64_t{package.dataAreaBase} + package.entries[i].offset + package.entries[i].size);
  }
  return end;
}

}  // namespace

// The tests run in order: a table that begins before end counts as InsidePackage whatever its
// length, before either end is compared with the file size. Example: size 5000, offset 4000,
// length 1200, end 3000 gives last 5200, so CutShort with excess 200. With no table, present stays
// false and coverage keeps its WholeFile default, so only coversAll tells a real whole-file
// signature.
SignatureFacts SignatureOf(const std::vector<uint8_t>& head, uint64_t size, uint64_t end) {
  SignatureFacts facts;
  if (!pe::CertificateTable(head.data(), head.size(), &facts.offset, &facts.size)) return facts;
  facts.present = true;
  uint64_t last = uint64_t{facts.offset} + facts.size;
  if (facts.offset < end) {
    facts.coverage = Coverage::InsidePackage;
  } else if (last > size) {
    facts.coverage = Coverage::CutShort;
    facts.excess = last - size;
  } else if (last < size) {
    facts.coverage = Coverage::Uncovered;
    facts.excess = size - last;
  } else {
    facts.coverage = Coverage::WholeFile;
    facts.coversAll = true;
  }
  return facts;
}

std::vector<uint8_t> ReadHead(int fd) {
  std::vector<uint8_t> head(kPackageOffset);
  ssize_t got = host::ReadAt(fd, head.data(), head.size(), 0);
  // A failed read returns a negative count and leaves the head empty, which GameOf reports as a
  // stub that could not be read.
  head.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return head;
}

GameFacts GameOf(const std::vector<uint8_t>& head) {
  GameFacts facts;
  facts.stubRead = !head.empty();
  // FindRecord runs only on a non-empty head; otherwise problem keeps its default None and
  // stubRead tells the cause.
  facts.known = facts.stubRead && game::FindRecord(head.data(), head.size(), &facts.game, &facts.problem) != game::npos;
  return facts;
}

FileFacts FactsOf(int fd, uint64_t fileSize, const Package& package) {
  FileFacts facts;
  facts.dataAreaBase = package.dataAreaBase;
  for (uint32_t i = 0; i < package.entryCount; ++i) {
    const PackageEntry& entry = package.entries[i];
    facts.entries.push_back({entry.name, entry.offset, entry.size, uint64_t{package.dataAreaBase} + entry.offset});
  }
  std::vector<uint8_t> head = ReadHead(fd);
  facts.game = GameOf(head);
  std::vector<uint8_t> image = pe::ImageOf(head);
  // An empty resourcesProblem means the resources were described; resourcesKnown is derived from
  // that.
  facts.resourcesProblem = image.empty() ? Tr("the stub is no image whose resources can be read")
                                         : pe::DescribeResources(image, &facts.resources);
  facts.resourcesKnown = facts.resourcesProblem.empty();
  facts.fileSize = fileSize;
  facts.entriesEnd = EntriesEnd(package);
  // Must follow the entriesEnd assignment, which it reads.
  facts.signature = SignatureOf(head, fileSize, facts.entriesEnd);
  facts.sha256 = Sha256OfDescriptor(fd);
  return facts;
}

void Check(SequentialFile& file, const Package& package, const VerificationList& list, uint32_t piece, size_t index,
           FileFacts* facts) {
  EntryCheck check = CheckEntry(file, package, list, package.entries[index], piece);
  // Only the outcome and digest are kept, so the block of entry data is freed at once.
  FreeBlock(check.data);
  facts->entries[index].outcome = check.outcome;
  facts->entries[index].checksum = check.outcome == Unreadable ? "" : DigestHex(check.digest);
}

}  // namespace facts
