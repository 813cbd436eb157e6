// Writes complete updater files: the stub image, zero bytes up to the package
// offset, the header, the entry table and the data, with the verification
// list "fwn.hvl" as the first entry unless asked not to. What is packed, and
// under which names, is decided before (tools/plan/): the writer lays the
// entries out as given and refuses only what does not fit the file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/platform/host.h"

namespace packwriter {

struct InputEntry {
  std::string name;               // as stored: Shift_JIS bytes, at most 15
  std::string sourcePath;         // streamed from this file when not empty,
  std::vector<uint8_t> bytes;     // else these bytes
  // When pinned, the file packed must be the one decided on: opened without
  // following a link, it must have the device, index, size and time listed
  // in decided, else nothing is written.
  bool pinned = false;
  host::FileFacts decided = {};
};

struct WriteOptions {
  bool verificationList = true;   // add "fwn.hvl" with one record per entry
  // Called now and then with bytes of data done and in all; may be empty.
  std::function<void(uint64_t done, uint64_t total)> progress;
  // How messages show an entry name; by default as ShownText shows it.
  std::function<std::string(const std::string& name)> displayName;
  // Called with the path of the finished file, closed, before it takes its
  // name (to sign it); throws std::runtime_error to leave nothing behind.
  std::function<void(const std::string& path)> beforePlace;
};

struct WrittenEntry {
  std::string name;
  uint32_t offset;
  uint32_t size;
  std::array<uint8_t, 8> digest;
};

// Refuses, as WriteUpdater would, what cannot be laid out (sizes,
// positions), without writing anything.
void CheckLayout(const std::vector<InputEntry>& entries, const WriteOptions& options = {});

// Writes the updater file at outPath and returns the table as written
// (the verification list first when added). Throws std::runtime_error with a
// one-line message when the input is refused or an I/O step fails.
std::vector<WrittenEntry> WriteUpdater(const std::string& outPath, const std::vector<uint8_t>& stub,
                                       const std::vector<InputEntry>& entries,
                                       const WriteOptions& options = {});

}  // namespace packwriter
