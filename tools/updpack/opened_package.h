// An updater file opened through the updater's own reader, for the
// subcommands that look inside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileio/sequential_file.h"
#include "package/package.h"
#include "tools/game/game.h"
#include "tools/pe/resources.h"
#include "tools/base/descriptor.h"
#include "tools/platform/host.h"

// Entry data is read in pieces of this size; the updater reads each entry
// whole, but the tools need not hold a large one in memory.
const uint32_t kReadPiece = 1 << 20;

class OpenedPackage {
 public:
  OpenedPackage() = default;
  ~OpenedPackage();
  OpenedPackage(const OpenedPackage&) = delete;
  OpenedPackage& operator=(const OpenedPackage&) = delete;

  // False, after one line on standard error, when path is not a regular file
  // or the updater would refuse the file before installing anything.
  bool Open(const std::string& path);

  // Reads one entry's data the way the updater does, a 32-bit position from
  // the data-area base and exactly size bytes, handing it over in pieces.
  // False when the updater could not read it whole.
  bool ReadEntry(uint32_t index, const std::function<void(const uint8_t*, uint32_t)>& take);

  const Package& package() const { return package_; }
  SequentialFile& file() { return file_; }
  // The file as opened: its device and index name it; its size is the whole one.
  const host::FileFacts& info() const { return info_; }
  int descriptor() const { return fd_.get(); }

 private:
  base::Descriptor fd_;
  host::FileFacts info_;
  SequentialFile file_;
  Package package_{};
  bool open_ = false;
};

// How a line names an entry: its index and its name, shown.
std::string EntrySubject(uint32_t index, const char* name);

// Where the last entry's data ends, as a file position.
uint64_t EntriesEnd(const Package& package);

// The head of the updater file open at fd, where its stub lies: its first
// kPackageOffset bytes, fewer when it is shorter, none when it cannot be read.
std::vector<uint8_t> ReadHead(int fd);

// The game the updater file serves, from the game record in its head. False
// when there is none to read; *why then says what is there.
bool ReadGameOf(const std::vector<uint8_t>& head, game::Game* game, std::string* why);

// The certificate table (an Authenticode signature) the stub names, where it
// names one, and what of the file it can cover: a signature covers the whole
// file but for itself, when it begins after the package and ends the file.
struct SignatureFacts {
  bool present = false;
  uint32_t offset = 0;
  uint32_t size = 0;
  std::string coverage;  // a phrase: "it covers the whole package", or what is amiss
  bool coversAll = false;
};
SignatureFacts ReadSignatureOf(const OpenedPackage& opened, const std::vector<uint8_t>& head);

// What the stub in the file's head carries: its icon, version information
// and manifest. False, with *why, when it cannot be read.
bool ReadResourcesOf(const std::vector<uint8_t>& head, pe::ResourceSummary* summary, std::string* why);

// Prints the game the file serves, its resources, its signature, its size, what lies after the last entry's data (a signing
// tool appends its signature there; the updater never reads it) and the
// file's SHA-256.
void PrintFileFacts(const OpenedPackage& opened);
