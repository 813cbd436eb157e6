/*
 * Writes an updater file in this order: the stub zero-padded to kPackageOffset, the package
 * header, the entry table, then each entry's data at DataAreaBase plus its offset. Plan works out
 * every size and offset and refuses names, sizes and positions that would not fit before anything
 * is written. WriteUpdater then copies the entries while OutputChecksums reads the written bytes
 * back and sums them. The verification list, entry 0, is filled in last because its records need
 * every other digest. The whole file is built beside outPath and renamed over it only when
 * complete.
 */
#include "tools/packwriter/package_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "fileio/sequential_file.h"
#include "package/checksum.h"
#include "package/package_format.h"
#include "tools/base/descriptor.h"
#include "tools/messages/messages.h"
#include "tools/packwriter/entry_copy.h"
#include "tools/packwriter/new_file.h"
#include "tools/base/shown_text.h"
#include "tools/platform/host.h"

// The updater knows only the low 32 bits of its file's size, so in a file of
// 4 GiB or more the last entry would seem to run past the end. The limits on
// an entry's start and size keep every file short of that.
static_assert(uint64_t{kMaxSeekPosition} + kEntrySizeLimit - 1 < kFileSizeLimit, "an updater file stays under 4 GiB");

namespace packwriter {

namespace {

[[noreturn]] void Refuse(const std::string& message) { throw std::runtime_error(message); }

// what: the message, "{}" for the path and then for the system's reason.
[[noreturn]] void FailIo(const char* what, const std::string& path) { Refuse(Say(what, path, std::strerror(errno))); }

std::string Quoted(const std::string& name, const WriteOptions& options) {
  // A name holding a NUL never reaches displayName and always goes through ShownText.
  bool custom = options.displayName && name.find('\0') == std::string::npos;
  return "\"" + (custom ? options.displayName(name) : base::ShownText(name)) + "\"";
}

void WriteAt(int fd, const void* data, size_t length, uint64_t position, const std::string& outPath) {
  if (!base::WriteAllAt(fd, data, length, position)) FailIo(N_("{1}: cannot write: {2}"), outPath);
}

// One entry as it will be laid out, with its size known before writing.
struct Planned {
  // offset is relative to the start of the data area, not the file.
  const InputEntry* input;  // null for the verification list
  std::string name;
  uint64_t offset;
  uint64_t size;
};

uint64_t SourceSize(const InputEntry& entry) {
  // An empty sourcePath means the entry's data is held in bytes.
  if (entry.sourcePath.empty()) return entry.bytes.size();
  // A pinned entry takes its decided size without a new look; CopyFileInto later refuses the file
  // if it no longer matches.
  if (entry.pinned) return entry.decided.size;
  host::FileFacts facts;
  if (!host::FactsOfPath(entry.sourcePath, true, &facts)) FailIo(N_("{1}: cannot read: {2}"), entry.sourcePath);
  if (facts.kind != host::Kind::File) Refuse(Say("{1}: not a regular file", entry.sourcePath));
  return facts.size;
}

std::vector<Planned> Plan(const std::vector<InputEntry>& entries, const WriteOptions& options) {
  std::vector<Planned> plan;
  // The list comes first, at index 0; its size, a header plus one record per input entry, equals
  // what ListBytes builds.
  if (options.verificationList) {
    plan.push_back({nullptr, kVerificationListName, 0,
                    sizeof(VerificationListHeader) + uint64_t{sizeof(VerificationRecord)} * entries.size()});
  }
  for (const InputEntry& entry : entries) {
    // Without the checks, a full 16-byte field without a NUL is still storable.
    if (entry.name.size() > kEntryNameField) {
      Refuse(Say("entry name {1} does not fit its field", Quoted(entry.name, options)));
    }
    plan.push_back({&entry, entry.name, 0, 0});
  }
  // The base depends on the entry count, the list included, so it can only be known once every
  // entry is planned.
  uint64_t base = DataAreaBase(static_cast<uint32_t>(plan.size()));
  uint64_t offset = 0;
  for (Planned& entry : plan) {
    // Sizes are looked up only after every name has passed, so a bad name is reported before any
    // file is looked at.
    if (entry.input != nullptr) entry.size = SourceSize(*entry.input);
    if (entry.size >= kEntrySizeLimit) {
      Refuse(Say("entry {1} is 2 GiB or larger: the updater reads each entry whole, and a 32-bit program has 2 GiB of "
                 "memory in all",
                 Quoted(entry.name, options)));
    }
    if (base + offset > kMaxSeekPosition) {
      Refuse(Say("entry {1} would start at file position {2}, past the 2 GiB the updater can seek to",
                 Quoted(entry.name, options), std::to_string(base + offset)));
    }
    // Offsets run on from each other: sizes 10, 20 and 5 give offsets 0, 10 and 30.
    entry.offset = offset;
    offset += entry.size;
  }
  return plan;
}

std::vector<uint8_t> TableBytes(const std::vector<Planned>& plan) {
  std::vector<uint8_t> table(sizeof(PackageEntry) * plan.size(), 0);
  for (size_t i = 0; i < plan.size(); ++i) {
    PackageEntry record;
    std::memset(&record, 0, sizeof record);
    // The record was zeroed, so a name shorter than the field is NUL-padded.
    std::memcpy(record.name, plan[i].name.data(), plan[i].name.size());
    // Plan keeps each start within kMaxSeekPosition and each size under kEntrySizeLimit, so both
    // fit 32 bits.
    record.offset = static_cast<uint32_t>(plan[i].offset);
    record.size = static_cast<uint32_t>(plan[i].size);
    std::memcpy(&table[i * sizeof record], &record, sizeof record);
  }
  return table;
}

std::array<uint8_t, kChecksumSize> Digest(const PackageChecksum& state) {
  std::array<uint8_t, kChecksumSize> digest;
  // The digest is the leading kChecksumSize bytes of the checksum state.
  std::memcpy(digest.data(), &state, kChecksumSize);
  return digest;
}

class Progress {
 public:
  Progress(const WriteOptions& options, uint64_t total) : report_(options.progress), total_(total) {}
  void Add(uint64_t bytes) {
    done_ += bytes;
    if (report_) report_(done_, total_);
  }

 private:
  // Holds a reference to options.progress, so options must outlive the Progress.
  const std::function<void(uint64_t, uint64_t)>& report_;
  uint64_t total_;
  uint64_t done_ = 0;
};

// Writes one entry's data at its place in the output and queues it for its
// checksum.
void WriteEntry(const Planned& entry, size_t index, uint64_t position, int out, const std::string& outPath,
                OutputChecksums& checksums, Progress& progress) {
  const InputEntry& input = *entry.input;
  if (input.sourcePath.empty()) {
    // Data held in memory is written and queued as one region.
    WriteAt(out, input.bytes.data(), input.bytes.size(), position, outPath);
    checksums.Add(index, position, entry.size);
    progress.Add(entry.size);
    return;
  }
  uint64_t done = 0;
  // Each piece is queued at position + done before done advances, so an entry's regions are
  // contiguous and arrive in order, as OutputChecksums needs.
  CopyFileInto(input.sourcePath, entry.size, out, position, outPath, [&](uint64_t bytes) {
    checksums.Add(index, position + done, bytes);
    done += bytes;
    progress.Add(bytes);
  }, input.pinned ? &input.decided : nullptr);
}

std::vector<uint8_t> ListBytes(const std::vector<Planned>& plan, const std::vector<WrittenEntry>& written) {
  VerificationListHeader header;
  std::memset(&header, 0, sizeof header);
  std::memcpy(header.magic, kVerificationMagic, kVerificationMagicLength);
  std::vector<uint8_t> list(sizeof header, 0);
  for (size_t i = 0; i < plan.size(); ++i) {
    // The list's own slot is skipped, so there is one record per input entry, in plan order.
    if (plan[i].input == nullptr) continue;
    VerificationRecord record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.name, plan[i].name.data(), plan[i].name.size());
    std::memcpy(record.digest, written[i].digest.data(), kChecksumSize);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    list.insert(list.end(), bytes, bytes + sizeof record);
    ++header.recordCount;
  }
  // The header goes in last, once recordCount is final.
  std::memcpy(list.data(), &header, sizeof header);
  return list;
}

}  // namespace

void CheckLayout(const std::vector<InputEntry>& entries, const WriteOptions& options) {
  // Only Plan's refusals matter here, though it still looks up the size of each source file.
  Plan(entries, options);
}

std::vector<WrittenEntry> WriteUpdater(const std::string& outPath, const std::vector<uint8_t>& stub,
                                       const std::vector<InputEntry>& entries, const WriteOptions& options) {
  // A stub exactly kPackageOffset bytes long fits.
  if (stub.size() > kPackageOffset) {
    Refuse(Say("the stub is {1} bytes, larger than the {2} bytes before the package", std::to_string(stub.size()),
               std::to_string(kPackageOffset)));
  }
  std::vector<Planned> plan = Plan(entries, options);
  uint64_t total = 0;
  for (const Planned& entry : plan) total += entry.size;

  // Written under a temporary name beside outPath; if anything below throws, its destructor
  // discards the file, and outPath is left as it was.
  NewFileBeside out(host::kCurrentFolder, outPath, outPath);
  std::vector<uint8_t> head(kPackageOffset, 0);
  std::copy(stub.begin(), stub.end(), head.begin());
  PackageHeader header;
  std::memcpy(header.signature, kPackageSignature, kSignatureLength);
  header.entryCount = static_cast<uint32_t>(plan.size());
  const uint8_t* headerBytes = reinterpret_cast<const uint8_t*>(&header);
  head.insert(head.end(), headerBytes, headerBytes + sizeof header);
  std::vector<uint8_t> table = TableBytes(plan);
  head.insert(head.end(), table.begin(), table.end());
  WriteAt(out.fd(), head.data(), head.size(), 0, outPath);

  // The list comes first but needs every digest: its room is left now and
  // filled in last.
  uint64_t base = DataAreaBase(header.entryCount);
  std::vector<WrittenEntry> written;
  Progress progress(options, total);
  // The checksums are read back through out.fd(), so the file must stay open until Finish.
  OutputChecksums checksums(out.fd(), outPath, plan.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    const Planned& entry = plan[i];
    // The digest stays empty until the sums are in.
    written.push_back({entry.name, static_cast<uint32_t>(entry.offset), static_cast<uint32_t>(entry.size), {}});
    // The list's room is left unwritten here and filled in at the end.
    if (entry.input != nullptr) WriteEntry(entry, i, base + entry.offset, out.fd(), outPath, checksums, progress);
  }
  // Waits for every queued region; it must come before ListBytes, which copies the digests.
  std::vector<PackageChecksum> sums = checksums.Finish();
  for (size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].input != nullptr) written[i].digest = Digest(sums[i]);
  }
  if (options.verificationList) {
    std::vector<uint8_t> list = ListBytes(plan, written);
    PackageChecksum state = {};
    // The list's checksum is taken from memory, not read back from the file.
    AddToChecksum(&state, list.data(), static_cast<uint32_t>(list.size()));
    // Index 0 is the list because Plan puts it first.
    written[0].digest = Digest(state);
    WriteAt(out.fd(), list.data(), list.size(), base, outPath);
    progress.Add(list.size());
  }
  // beforePlace gets the closed temporary file's name and may change the file before Place renames
  // it over outPath.
  if (options.beforePlace) options.beforePlace(out.Close());
  out.Place();
  return written;
}

}  // namespace packwriter
