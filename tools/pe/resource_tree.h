// The resource section's tree, read into a flat list of resources and
// written back from one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

// A resource's type or name: a name when name is not empty, else the id.
struct ResourceKey {
  uint16_t id = 0;
  std::u16string name;
};
bool operator==(const ResourceKey& a, const ResourceKey& b);

struct Resource {
  ResourceKey type;
  ResourceKey name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
};

// More resources than any program we meet carries; past it, a tree whose
// directories point at each other is refused before it grows.
const size_t kMaxResources = 4096;

// The resources of the section whose bytes in the file are section, loaded
// at sectionRva, sorted as WriteResourceTree sorts them. "" or what is wrong.
std::string ReadResourceTree(const std::vector<uint8_t>& section, uint32_t sectionRva,
                             std::vector<Resource>* resources);

// The section's bytes for resources (no two alike) loaded at sectionRva:
// all directories, sorted, then the data entries, the name strings, and
// each resource's data at a multiple of 8. Without dates: the same
// resources, in any order, give the same bytes.
std::vector<uint8_t> WriteResourceTree(std::vector<Resource> resources, uint32_t sectionRva);

// The resource of that type, id and language, or null.
Resource* FindResource(std::vector<Resource>* resources, uint16_t type, uint16_t id, uint16_t language);

}  // namespace pe
