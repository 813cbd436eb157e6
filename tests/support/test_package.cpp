/*
 * Writes a test updater package, keeps its entry table, and reads or patches its bytes in place.
 * Pack must run before DataPosition, Content or Patch, since they use table and the package file
 * it writes.
 */
#include "support/test_package.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "package/package_format.h"

packwriter::InputEntry Entry(const std::string& name, const std::string& content) {
  return packwriter::InputEntry{name, "", std::vector<uint8_t>(content.begin(), content.end())};
}

packwriter::WriteOptions WithoutList() {
  packwriter::WriteOptions options;
  options.verificationList = false;
  return options;
}

Bytes LittleEndian(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

// Entry records follow the header at kPackageOffset; record k starts sizeof(PackageEntry) * k
// bytes after the header's end.
size_t RecordPosition(size_t k) { return kPackageOffset + sizeof(PackageHeader) + sizeof(PackageEntry) * k; }

PackageScene::PackageScene() {
  if (mkdir(folder.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + folder);
}

std::string PackageScene::Target(const std::string& name) const { return folder + "/" + name; }

void PackageScene::Pack(const std::vector<packwriter::InputEntry>& entries,
                        const packwriter::WriteOptions& options) {
  table = packwriter::WriteUpdater(package, {}, entries, options);
}

size_t PackageScene::DataPosition(size_t k) const {
  // Table offsets are relative to the data area, whose start depends on the entry count.
  return DataAreaBase(static_cast<uint32_t>(table.size())) + table[k].offset;
}

Bytes PackageScene::Content(size_t k) const {
  Bytes file = ReadBytes(package);
  auto start = file.begin() + static_cast<long>(DataPosition(k));
  return Bytes(start, start + table[k].size);
}

void PackageScene::Patch(size_t position, const Bytes& bytes) {
  Bytes file = ReadBytes(package);
  // Overwrites in place; position plus the patch length must lie within the file.
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(position));
  WriteBytes(package, file);
}
