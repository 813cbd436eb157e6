/*
 * Turns the bytes of a resource section into a flat list of resources and back again. Reading
 * walks three levels of directories (type, name, language), and checks every offset and size
 * against the section before using it. At the language level an entry points at a data entry,
 * whose address is an RVA. Writing sorts the list and derives each directory from runs of equal
 * keys. It lays out all directories breadth first, then the data entries, the name strings and the
 * data, and fills in the bytes in a second pass. Both sides use one order, so a tree that was read
 * can be written back the same way.
 */
#include "tools/pe/resource_tree.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "tools/messages/messages.h"
#include "tools/pe/pe_format.h"

namespace pe {

namespace {

// One directory entry as read: its key, and the raw offset whose high bit marks a directory below
// it.
struct Entry {
  ResourceKey key;
  uint32_t offsetToData;
};

// Wraps a problem in the phrase that every reader error shares.
std::string Damaged(const std::string& what) { return Say("the resource section is damaged: {1}", what); }

// A name is a 16-bit count of UTF-16 units followed by the units, each stored low byte first.
std::string ReadName(const std::vector<uint8_t>& section, uint32_t offset, std::u16string* name) {
  uint16_t length = 0;
  // Once the count has been read, offset + 2 lies within the section, so the subtraction cannot
  // wrap. What remains is the room the units may take.
  if (!ReadRecord(section, offset, &length) || size_t{length} * 2 > section.size() - offset - 2) {
    return Damaged(Say("a name at offset {1} runs past its end", std::to_string(offset)));
  }
  // An empty name would read back as an id, because ResourceKey tells the two apart by whether the
  // name is empty.
  if (length == 0) return Damaged(Say("an empty name at offset {1}", std::to_string(offset)));
  name->resize(length);
  for (size_t i = 0; i < length; ++i) {
    // The bytes are joined low byte first, so the units do not depend on the host's byte order.
    const uint8_t* unit = &section[offset + 2 + 2 * i];
    (*name)[i] = static_cast<char16_t>(unit[0] | unit[1] << 8);
  }
  return "";
}

// Replaces entries with the directory's entries. Named entries and id entries are read alike, and
// the high bit of each name field tells which kind it is.
std::string ReadDirectory(const std::vector<uint8_t>& section, uint32_t offset, std::vector<Entry>* entries) {
  ResourceDirectory directory;
  if (!ReadRecord(section, offset, &directory)) {
    return Damaged(Say("a directory at offset {1} runs past its end", std::to_string(offset)));
  }
  // Summed as size_t, so two counts of 65535 cannot wrap.
  size_t count = size_t{directory.numberOfNamedEntries} + directory.numberOfIdEntries;
  // Same guard as in ReadName: the header fits, so the remainder is the room the entries may take.
  if (count * sizeof(ResourceDirectoryEntry) > section.size() - offset - sizeof directory) {
    return Damaged(Say("the entries of the directory at offset {1} run past its end", std::to_string(offset)));
  }
  entries->clear();
  for (size_t i = 0; i < count; ++i) {
    ResourceDirectoryEntry raw;
    // Cannot fail, because the whole run of entries was checked above.
    ReadRecord(section, offset + sizeof directory + i * sizeof raw, &raw);
    Entry entry{ResourceKey(), raw.offsetToData};
    if (raw.name & kResourceHighBit) {
      std::string problem = ReadName(section, raw.name & ~kResourceHighBit, &entry.key.name);
      if (!problem.empty()) return problem;
    } else if (raw.name > UINT16_MAX) {
      return Damaged(Say("the id {1} passes 65535", std::to_string(raw.name)));
    } else {
      entry.key.id = static_cast<uint16_t>(raw.name);
    }
    entries->push_back(entry);
  }
  return "";
}

bool IsDirectory(const Entry& entry) { return (entry.offsetToData & kResourceHighBit) != 0; }
uint32_t Offset(const Entry& entry) { return entry.offsetToData & ~kResourceHighBit; }

// A language entry must point at a data entry and carry an id, and that id becomes the resource's
// language.
std::string ReadLeaf(const std::vector<uint8_t>& section, uint32_t sectionRva, const Entry& entry, Resource* resource) {
  if (IsDirectory(entry) || !entry.key.name.empty()) return Damaged(Tr("a language is not a leaf with an id"));
  resource->language = entry.key.id;
  ResourceDataEntry data;
  if (!ReadRecord(section, Offset(entry), &data)) {
    return Damaged(Say("a data entry at offset {1} runs past its end", std::to_string(Offset(entry))));
  }
  // Computed in 64 bits, so a dataRva below sectionRva is refused by the test instead of wrapping.
  // Start and size are checked against the section one at a time, which keeps start + size from
  // overflowing.
  uint64_t start = uint64_t{data.dataRva} - sectionRva;
  if (data.dataRva < sectionRva || start > section.size() || data.size > section.size() - start) {
    return Damaged(Tr("the data of a resource lies outside the section"));
  }
  resource->codePage = data.codePage;
  resource->data.assign(section.begin() + start, section.begin() + start + data.size);
  return "";
}

// Named keys come first, because false sorts before true, ordered by their units. Id keys follow,
// ordered by id. For example, u"ICON" < u"MAIN" < id 1 < id 3.
auto Order(const ResourceKey& key) { return std::make_tuple(key.name.empty(), key.name, key.id); }
// Type, then name, then language: the order of the tree's three levels.
auto Order(const Resource& r) { return std::make_tuple(Order(r.type), Order(r.name), r.language); }

// A directory of the tree: the resources [begin, end), which share their
// keys above level, listed by their key at level.
struct Span {
  // Indices into the sorted resources; level is 0, 1 or 2.
  size_t begin, end;
  int level;
};
const int kTypeLevel = 0, kNameLevel = 1, kLanguageLevel = 2;

// The entries of directory: its resources' runs of one key, each the span
// of the directory below (for a language, of the one resource).
std::vector<Span> Children(const std::vector<Resource>& resources, const Span& directory) {
  // The key of resource i at this directory's level. At the language level, the language is
  // treated as an id key.
  auto key = [&](size_t i) {
    const Resource& r = resources[i];
    return directory.level == kTypeLevel   ? Order(r.type)
           : directory.level == kNameLevel ? Order(r.name)
                                           : Order(ResourceKey{r.language, {}});
  };
  std::vector<Span> children;
  for (size_t i = directory.begin; i < directory.end; ++i) {
    // The resources must be sorted, because a child is one run of consecutive equal keys. An equal
    // key met again after a different key would start a second child.
    if (children.empty() || key(i) != key(children.back().begin)) children.push_back({i, i, directory.level + 1});
    children.back().end = i + 1;
  }
  return children;
}

// By type, name and language, as the loader's binary search wants each
// directory: names first, by their UTF-16 units, then ids.
void SortResources(std::vector<Resource>* resources) {
  // Stable, so resources that compare equal keep their order and end up side by side for the
  // duplicate check.
  std::stable_sort(resources->begin(), resources->end(),
                   [](const Resource& a, const Resource& b) { return Order(a) < Order(b); });
}

}  // namespace

// Both fields are compared. A key read as a name keeps id 0.
bool operator==(const ResourceKey& a, const ResourceKey& b) { return a.id == b.id && a.name == b.name; }

// On a problem it returns at once, and resources may then hold part of the tree.
std::string ReadResourceTree(const std::vector<uint8_t>& section, uint32_t sectionRva,
                             std::vector<Resource>* resources) {
  resources->clear();
  std::vector<Entry> types, names, languages;
  // The root directory starts the section.
  std::string problem = ReadDirectory(section, 0, &types);
  if (!problem.empty()) return problem;
  // Directories may point at each other: the names visited count too.
  size_t visitedNames = 0;
  for (const Entry& type : types) {
    if (!IsDirectory(type)) return Damaged(Tr("a type is not a directory"));
    problem = ReadDirectory(section, Offset(type), &names);
    if (!problem.empty()) return problem;
    for (const Entry& name : names) {
      if (!IsDirectory(name)) return Damaged(Tr("a name is not a directory"));
      problem = ReadDirectory(section, Offset(name), &languages);
      if (!problem.empty()) return problem;
      // Each name directory counts when visited, even one that yields no languages. So directories
      // that point back at each other stop after kMaxResources visits, and the second test keeps
      // the list itself within the same bound.
      if (++visitedNames > kMaxResources || resources->size() + languages.size() > kMaxResources) {
        return Damaged(Say("it lists more than {1} resources", std::to_string(kMaxResources)));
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
  // Sorting gives callers the order WriteResourceTree uses and puts duplicates next to each other.
  SortResources(resources);
  for (size_t i = 1; i < resources->size(); ++i) {
    // Two resources with the same type, name and language would make the tree ambiguous.
    if (Order((*resources)[i - 1]) == Order((*resources)[i])) return Damaged(Tr("it lists one resource twice"));
  }
  return "";
}

std::vector<uint8_t> WriteResourceTree(std::vector<Resource> resources, uint32_t sectionRva) {
  SortResources(&resources);
  // Every directory, breadth first, as the loader's own tools lay them out.
  std::vector<Span> directories = {{0, resources.size(), kTypeLevel}};
  // Each directory's children are appended as that directory is visited, so the list ends up in
  // breadth-first order. The root spans all resources.
  for (size_t d = 0; d < directories.size(); ++d) {
    // A language directory's children are single resources, reached through data entries rather
    // than directories.
    if (directories[d].level == kLanguageLevel) continue;
    for (const Span& child : Children(resources, directories[d])) directories.push_back(child);
  }
  // First pass, offsets only: each directory takes a header plus one entry per child.
  size_t size = 0;
  std::vector<size_t> directoryAt;
  for (const Span& directory : directories) {
    directoryAt.push_back(size);
    size += sizeof(ResourceDirectory) + Children(resources, directory).size() * sizeof(ResourceDirectoryEntry);
  }
  size_t dataEntriesAt = size;
  // One data entry per resource in sorted order, so resource i's entry lies at dataEntriesAt plus
  // i entries.
  size += resources.size() * sizeof(ResourceDataEntry);
  std::map<std::u16string, size_t> nameAt;
  for (const Resource& r : resources) {
    for (const ResourceKey* key : {&r.type, &r.name}) {
      // A string used by several keys, as a type or as a name, is stored only once.
      if (key->name.empty() || nameAt.count(key->name)) continue;
      nameAt[key->name] = size;
      // A 16-bit count plus two bytes per unit.
      size += 2 + 2 * key->name.size();
    }
  }
  std::vector<size_t> dataAt;
  for (const Resource& r : resources) {
    // Rounds up to a multiple of 8, so 0x4A becomes 0x50.
    size = (size + 7) & ~size_t{7};
    dataAt.push_back(size);
    size += r.data.size();
  }

  // Zero-filled, so the padding before each resource's data stays zero.
  std::vector<uint8_t> out(size, 0);
  // The directories' children come in the order of the list: the next
  // directory not yet pointed at is the next child's.
  size_t nextDirectory = 1;
  // This loop visits directories in the same order they were appended. So the root's type entries
  // point at directories 1, 2 and so on, and the first name directory's entries take the next
  // indices after those.
  for (size_t d = 0; d < directories.size(); ++d) {
    ResourceDirectory header{};
    std::vector<Span> children = Children(resources, directories[d]);
    for (size_t i = 0; i < children.size(); ++i) {
      const Resource& first = resources[children[i].begin];
      ResourceDirectoryEntry entry{};
      // Language entries carry the language as an id and point at the resource's data entry.
      // children[i].begin is that resource's index, since each language child holds exactly one
      // resource.
      if (directories[d].level == kLanguageLevel) {
        entry.name = first.language;
        entry.offsetToData = static_cast<uint32_t>(dataEntriesAt + children[i].begin * sizeof(ResourceDataEntry));
      } else {
        const ResourceKey& key = directories[d].level == kTypeLevel ? first.type : first.name;
        // A named key stores the offset of its string with the high bit set. Names sort first, so
        // named entries come before id entries, as the two counts in the header describe them.
        entry.name = key.name.empty() ? key.id : static_cast<uint32_t>(nameAt[key.name]) | kResourceHighBit;
        entry.offsetToData = static_cast<uint32_t>(directoryAt[nextDirectory++]) | kResourceHighBit;
      }
      if (entry.name & kResourceHighBit) {
        ++header.numberOfNamedEntries;
      } else {
        ++header.numberOfIdEntries;
      }
      WriteRecord(&out, directoryAt[d] + sizeof header + i * sizeof entry, entry);
    }
    // The header is written last, once its counts are known.
    WriteRecord(&out, directoryAt[d], header);
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    // Data entries hold an RVA, so the section's address is added to the data's offset within the
    // section.
    ResourceDataEntry entry{sectionRva + static_cast<uint32_t>(dataAt[i]), static_cast<uint32_t>(r.data.size()),
                            r.codePage, 0};
    WriteRecord(&out, dataEntriesAt + i * sizeof entry, entry);
    std::copy(r.data.begin(), r.data.end(), out.begin() + dataAt[i]);
  }
  for (const auto& [name, offset] : nameAt) {
    // Each string goes to the offset fixed for it in the first pass, as a count followed by its
    // units.
    WriteRecord(&out, offset, static_cast<uint16_t>(name.size()));
    for (size_t i = 0; i < name.size(); ++i) WriteRecord(&out, offset + 2 + 2 * i, static_cast<uint16_t>(name[i]));
  }
  return out;
}

// Matches ids only, never names, and returns the first match in list order.
Resource* FindResource(std::vector<Resource>* resources, uint16_t type, uint16_t id, uint16_t language) {
  for (Resource& r : *resources) {
    if (r.type.name.empty() && r.type.id == type && r.name.name.empty() && r.name.id == id && r.language == language) {
      return &r;
    }
  }
  return nullptr;
}

}  // namespace pe
