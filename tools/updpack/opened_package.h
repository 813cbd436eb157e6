// An updater file opened through the updater's own reader, for the
// subcommands that look inside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileio/sequential_file.h"
#include "package/package.h"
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
