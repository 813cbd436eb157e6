#include "tools/pe/resource_tree.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "tools/pe/pe_format.h"

namespace pe {

namespace {

struct Entry {
  ResourceKey key;
  uint32_t offsetToData;
};

std::string Damaged(const std::string& what) { return "the resource section is damaged: " + what; }

std::string At(uint32_t offset) { return "at offset " + std::to_string(offset); }

std::string ReadName(const std::vector<uint8_t>& section, uint32_t offset, std::u16string* name) {
  uint16_t length = 0;
  if (!ReadRecord(section, offset, &length) || size_t{length} * 2 > section.size() - offset - 2) {
    return Damaged("a name " + At(offset) + " runs past its end");
  }
  if (length == 0) return Damaged("an empty name " + At(offset));
  name->resize(length);
  for (size_t i = 0; i < length; ++i) {
    const uint8_t* unit = &section[offset + 2 + 2 * i];
    (*name)[i] = static_cast<char16_t>(unit[0] | unit[1] << 8);
  }
  return "";
}

std::string ReadDirectory(const std::vector<uint8_t>& section, uint32_t offset, std::vector<Entry>* entries) {
  ResourceDirectory directory;
  if (!ReadRecord(section, offset, &directory)) return Damaged("a directory " + At(offset) + " runs past its end");
  size_t count = size_t{directory.numberOfNamedEntries} + directory.numberOfIdEntries;
  if (count * sizeof(ResourceDirectoryEntry) > section.size() - offset - sizeof directory) {
    return Damaged("the entries of the directory " + At(offset) + " run past its end");
  }
  entries->clear();
  for (size_t i = 0; i < count; ++i) {
    ResourceDirectoryEntry raw;
    ReadRecord(section, offset + sizeof directory + i * sizeof raw, &raw);
    Entry entry{ResourceKey(), raw.offsetToData};
    if (raw.name & kResourceHighBit) {
      std::string problem = ReadName(section, raw.name & ~kResourceHighBit, &entry.key.name);
      if (!problem.empty()) return problem;
    } else if (raw.name > UINT16_MAX) {
      return Damaged("the id " + std::to_string(raw.name) + " passes 65535");
    } else {
      entry.key.id = static_cast<uint16_t>(raw.name);
    }
    entries->push_back(entry);
  }
  return "";
}

bool IsDirectory(const Entry& entry) { return (entry.offsetToData & kResourceHighBit) != 0; }
uint32_t Offset(const Entry& entry) { return entry.offsetToData & ~kResourceHighBit; }

std::string ReadLeaf(const std::vector<uint8_t>& section, uint32_t sectionRva, const Entry& entry,
                     Resource* resource) {
  if (IsDirectory(entry) || !entry.key.name.empty()) return Damaged("a language is not a leaf with an id");
  resource->language = entry.key.id;
  ResourceDataEntry data;
  if (!ReadRecord(section, Offset(entry), &data)) return Damaged("a data entry " + At(Offset(entry)) + " runs past its end");
  uint64_t start = uint64_t{data.dataRva} - sectionRva;
  if (data.dataRva < sectionRva || start > section.size() || data.size > section.size() - start) {
    return Damaged("the data of a resource lies outside the section");
  }
  resource->codePage = data.codePage;
  resource->data.assign(section.begin() + start, section.begin() + start + data.size);
  return "";
}

auto Order(const ResourceKey& key) { return std::make_tuple(key.name.empty(), key.name, key.id); }
auto Order(const Resource& r) { return std::make_tuple(Order(r.type), Order(r.name), r.language); }

// The resources' consecutive runs of one key, as [begin, end) index pairs.
template <typename KeyOf>
std::vector<std::pair<size_t, size_t>> Runs(size_t begin, size_t end, KeyOf keyOf) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = begin; i < end; ++i) {
    if (runs.empty() || !(keyOf(i) == keyOf(runs.back().first))) runs.push_back({i, i});
    runs.back().second = i + 1;
  }
  return runs;
}

// By type, name and language, as the loader's binary search wants each
// directory: names first, by their UTF-16 units, then ids.
void SortResources(std::vector<Resource>* resources) {
  std::stable_sort(resources->begin(), resources->end(),
                   [](const Resource& a, const Resource& b) { return Order(a) < Order(b); });
}

size_t DirectorySize(size_t entries) { return sizeof(ResourceDirectory) + entries * sizeof(ResourceDirectoryEntry); }

}  // namespace

bool operator==(const ResourceKey& a, const ResourceKey& b) { return a.id == b.id && a.name == b.name; }

std::string ReadResourceTree(const std::vector<uint8_t>& section, uint32_t sectionRva,
                             std::vector<Resource>* resources) {
  resources->clear();
  std::vector<Entry> types, names, languages;
  std::string problem = ReadDirectory(section, 0, &types);
  if (!problem.empty()) return problem;
  // Directories may point at each other: the names visited count too.
  size_t visitedNames = 0;
  for (const Entry& type : types) {
    if (!IsDirectory(type)) return Damaged("a type is not a directory");
    problem = ReadDirectory(section, Offset(type), &names);
    if (!problem.empty()) return problem;
    for (const Entry& name : names) {
      if (!IsDirectory(name)) return Damaged("a name is not a directory");
      problem = ReadDirectory(section, Offset(name), &languages);
      if (!problem.empty()) return problem;
      if (++visitedNames > kMaxResources || resources->size() + languages.size() > kMaxResources) {
        return Damaged("it lists more than " + std::to_string(kMaxResources) + " resources");
      }
      for (const Entry& language : languages) {
        Resource resource;
        resource.type = type.key;
        resource.name = name.key;
        problem = ReadLeaf(section, sectionRva, language, &resource);
        if (!problem.empty()) return problem;
        resources->push_back(std::move(resource));
      }
    }
  }
  SortResources(resources);
  for (size_t i = 1; i < resources->size(); ++i) {
    if (Order((*resources)[i - 1]) == Order((*resources)[i])) return Damaged("it lists one resource twice");
  }
  return "";
}

std::vector<uint8_t> WriteResourceTree(std::vector<Resource> resources, uint32_t sectionRva) {
  SortResources(&resources);
  auto typeOf = [&](size_t i) { return resources[i].type; };
  auto typeRuns = Runs(0, resources.size(), typeOf);
  std::vector<std::vector<std::pair<size_t, size_t>>> nameRuns;
  for (auto run : typeRuns) nameRuns.push_back(Runs(run.first, run.second, [&](size_t i) { return resources[i].name; }));

  // Breadth first: the root, every type's directory, every name's.
  size_t size = DirectorySize(typeRuns.size());
  std::vector<size_t> typeDirectories, nameDirectories;
  for (size_t t = 0; t < typeRuns.size(); ++t) {
    typeDirectories.push_back(size);
    size += DirectorySize(nameRuns[t].size());
  }
  for (size_t t = 0; t < typeRuns.size(); ++t) {
    for (auto run : nameRuns[t]) {
      nameDirectories.push_back(size);
      size += DirectorySize(run.second - run.first);
    }
  }
  size_t dataEntries = size;
  size += resources.size() * sizeof(ResourceDataEntry);
  std::map<std::u16string, size_t> names;
  for (const Resource& r : resources) {
    for (const ResourceKey* key : {&r.type, &r.name}) {
      if (key->name.empty() || names.count(key->name)) continue;
      names[key->name] = size;
      size += 2 + 2 * key->name.size();
    }
  }
  std::vector<size_t> data;
  for (const Resource& r : resources) {
    size = (size + 7) & ~size_t{7};
    data.push_back(size);
    size += r.data.size();
  }

  std::vector<uint8_t> out(size, 0);
  auto keyField = [&](const ResourceKey& key) {
    return key.name.empty() ? uint32_t{key.id} : static_cast<uint32_t>(names[key.name]) | kResourceHighBit;
  };
  // A directory at offset with count entries from first on, the i-th
  // entry's key and target given by entryOf(i).
  auto writeDirectory = [&](size_t offset, size_t first, size_t count, auto entryOf) {
    ResourceDirectory directory{};
    for (size_t i = 0; i < count; ++i) {
      ResourceDirectoryEntry entry = entryOf(first + i);
      WriteRecord(&out, offset + sizeof directory + i * sizeof entry, entry);
      if (entry.name & kResourceHighBit) ++directory.numberOfNamedEntries;
      else ++directory.numberOfIdEntries;
    }
    WriteRecord(&out, offset, directory);
  };
  writeDirectory(0, 0, typeRuns.size(), [&](size_t t) {
    return ResourceDirectoryEntry{keyField(resources[typeRuns[t].first].type),
                                  static_cast<uint32_t>(typeDirectories[t]) | kResourceHighBit};
  });
  size_t nameIndex = 0;
  for (size_t t = 0; t < typeRuns.size(); ++t) {
    writeDirectory(typeDirectories[t], nameIndex, nameRuns[t].size(), [&](size_t n) {
      return ResourceDirectoryEntry{keyField(resources[nameRuns[t][n - nameIndex].first].name),
                                    static_cast<uint32_t>(nameDirectories[n]) | kResourceHighBit};
    });
    for (auto run : nameRuns[t]) {
      writeDirectory(nameDirectories[nameIndex++], run.first, run.second - run.first, [&](size_t i) {
        return ResourceDirectoryEntry{resources[i].language,
                                      static_cast<uint32_t>(dataEntries + i * sizeof(ResourceDataEntry))};
      });
    }
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    ResourceDataEntry entry{sectionRva + static_cast<uint32_t>(data[i]), static_cast<uint32_t>(r.data.size()),
                            r.codePage, 0};
    WriteRecord(&out, dataEntries + i * sizeof entry, entry);
    std::copy(r.data.begin(), r.data.end(), out.begin() + data[i]);
  }
  for (const auto& [name, offset] : names) {
    WriteRecord(&out, offset, static_cast<uint16_t>(name.size()));
    for (size_t i = 0; i < name.size(); ++i) WriteRecord(&out, offset + 2 + 2 * i, static_cast<uint16_t>(name[i]));
  }
  return out;
}

Resource* FindResource(std::vector<Resource>* resources, uint16_t type, uint16_t id, uint16_t language) {
  for (Resource& r : *resources) {
    if (r.type.name.empty() && r.type.id == type && r.name.name.empty() && r.name.id == id && r.language == language) {
      return &r;
    }
  }
  return nullptr;
}

}  // namespace pe
