// An updater file written by the package writer into a scratch folder beside
// a game folder to install into, and the edits that damage it for a test.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "support/test_files.h"
#include "tools/packwriter/package_writer.h"

// An entry holding content.
packwriter::InputEntry Entry(const std::string& name, const std::string& content);

// No verification list: for packages whose damage the list would catch first.
packwriter::WriteOptions WithoutList();

// value as the four little-endian bytes of a package field.
Bytes LittleEndian(uint32_t value);

// The file position of entry k's record in the table.
size_t RecordPosition(size_t k);

class PackageScene {
 public:
  PackageScene();
  PackageScene(const PackageScene&) = delete;
  PackageScene& operator=(const PackageScene&) = delete;

  // folder + "/" + name
  std::string Target(const std::string& name) const;

  // Writes package with an empty image and keeps its table.
  void Pack(const std::vector<packwriter::InputEntry>& entries, const packwriter::WriteOptions& options = {});

  // The file position of entry k's data.
  size_t DataPosition(size_t k) const;
  // The bytes entry k must leave on disk.
  Bytes Content(size_t k) const;

  // Overwrites bytes of the updater file at position.
  void Patch(size_t position, const Bytes& bytes);

  TempDir dir;
  std::string package = dir.Path("Update.exe");
  std::string folder = dir.Path("game");  // made by the constructor
  std::vector<packwriter::WrittenEntry> table;  // the verification list first when written
};
