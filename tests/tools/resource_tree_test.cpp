/*
 * Checks pe::WriteResourceTree and pe::ReadResourceTree against each other on the three-level
 * resource tree of type, name and language. A tree is written from a list of resources at section
 * RVA kRva. Its bytes are then inspected record by record through pe::ReadRecord, at offsets
 * counted from 16-byte directory headers and 8-byte entries, and finally read back and compared.
 * The damage tests patch single fields of a good tree with pe::WriteRecord and expect
 * ReadResourceTree to return one exact problem string, where an empty string means success.
 */
#include "tools/pe/resource_tree.h"

#include <gtest/gtest.h>

#include <functional>

#include "tools/pe/pe_format.h"

namespace {

// The RVA the section is taken to start at; data entries hold RVAs, so a data byte's offset in the
// tree is its dataRva minus this.
const uint32_t kRva = 0x5000;

pe::Resource Named(const std::u16string& type, uint16_t id, uint16_t language, std::vector<uint8_t> data) {
  pe::Resource r;
  r.type.name = type;
  r.name.id = id;
  r.language = language;
  r.data = std::move(data);
  return r;
}

// The type starts as an empty name and then gets its id, so id-typed resources keep an empty
// type.name.
pe::Resource Ids(uint16_t type, uint16_t id, uint16_t language, std::vector<uint8_t> data) {
  pe::Resource r = Named(u"", id, language, std::move(data));
  r.type.id = type;
  return r;
}

// Reads entry i of the directory at offset directory; the entries follow its header one after
// another.
pe::ResourceDirectoryEntry EntryOf(const std::vector<uint8_t>& tree, uint32_t directory, size_t i) {
  pe::ResourceDirectoryEntry entry{};
  pe::ReadRecord(tree, directory + sizeof(pe::ResourceDirectory) + i * sizeof entry, &entry);
  return entry;
}

TEST(ResourceTree, WritesNamesBeforeIdsAndReadsEverythingBack) {
  std::vector<pe::Resource> given = {
      Ids(24, 1, 0x411, {'<', 'a', '/', '>'}),
      Named(u"ZDATA", 7, 0x409, {1, 2, 3}),
      Ids(3, 2, 0x411, {9}),
      Ids(3, 2, 0x409, {8, 8}),
      Named(u"ADATA", 1, 0, {}),
      Ids(3, 1, 0x411, {7, 7, 7}),
  };
  given[0].codePage = 65001;
  std::vector<uint8_t> tree = pe::WriteResourceTree(given, kRva);

  // The root: ADATA and ZDATA by name, then types 3 and 24 by id.
  pe::ResourceDirectory root{};
  ASSERT_TRUE(pe::ReadRecord(tree, 0, &root));
  EXPECT_EQ(2, root.numberOfNamedEntries);
  EXPECT_EQ(2, root.numberOfIdEntries);
  // Named entries carry the high bit because their name field is an offset to the string, not an
  // id.
  EXPECT_NE(0u, EntryOf(tree, 0, 0).name & pe::kResourceHighBit);
  EXPECT_NE(0u, EntryOf(tree, 0, 1).name & pe::kResourceHighBit);
  EXPECT_EQ(3u, EntryOf(tree, 0, 2).name);
  EXPECT_EQ(24u, EntryOf(tree, 0, 3).name);
  // Type 3: names 1 and 2; name 2: languages 0x409 and 0x411.
  uint32_t icons = EntryOf(tree, 0, 2).offsetToData & ~pe::kResourceHighBit;
  EXPECT_EQ(1u, EntryOf(tree, icons, 0).name);
  EXPECT_EQ(2u, EntryOf(tree, icons, 1).name);
  uint32_t second = EntryOf(tree, icons, 1).offsetToData & ~pe::kResourceHighBit;
  EXPECT_EQ(0x409u, EntryOf(tree, second, 0).name);
  EXPECT_EQ(0x411u, EntryOf(tree, second, 1).name);

  std::vector<pe::Resource> read;
  ASSERT_EQ("", pe::ReadResourceTree(tree, kRva, &read));
  ASSERT_EQ(given.size(), read.size());
  std::vector<size_t> order = {4, 1, 5, 3, 2, 0};  // given's index of each resource read
  for (size_t i = 0; i < read.size(); ++i) {
    const pe::Resource& expected = given[order[i]];
    EXPECT_TRUE(expected.type == read[i].type) << i;
    EXPECT_TRUE(expected.name == read[i].name) << i;
    EXPECT_EQ(expected.language, read[i].language) << i;
    EXPECT_EQ(expected.codePage, read[i].codePage) << i;
    EXPECT_EQ(expected.data, read[i].data) << i;
  }
  EXPECT_EQ(tree, pe::WriteResourceTree(read, kRva)) << "the order given does not matter";
}

TEST(ResourceTree, DataLiesAtMultiplesOfEightAtTheirRva) {
  std::vector<uint8_t> tree = pe::WriteResourceTree({Ids(3, 1, 0, {1, 2, 3}), Ids(3, 2, 0, {4, 5})}, kRva);
  // Root, type 3 with two names, each name with one language: the data
  // entries follow the four directories.
  size_t entries = 16 + 8 + 16 + 2 * 8 + 2 * (16 + 8);
  for (size_t i = 0; i < 2; ++i) {
    pe::ResourceDataEntry entry{};
    ASSERT_TRUE(pe::ReadRecord(tree, entries + i * sizeof entry, &entry));
    EXPECT_EQ(0u, entry.dataRva % 8);
    ASSERT_LT(entry.dataRva - kRva, tree.size());
    // The data's first bytes, 1 then 4, show each entry points at its own resource in name order.
    EXPECT_EQ(i == 0 ? 1 : 4, tree[entry.dataRva - kRva]);
  }
}

TEST(ResourceTree, RefusesWhatIsDamaged) {
  std::vector<uint8_t> good = pe::WriteResourceTree({Ids(3, 1, 0, {1, 2, 3})}, kRva);
  // Root, type and name directories of one entry each take 24 bytes apiece, putting the data entry
  // at 72; its first field is the data RVA and its second the size.
  const size_t dataEntry = 16 + 8 + 16 + 8 + 16 + 8;
  // In RootPointsAtItself the root's first entry points back at the root, so the reader walks the
  // same directory down to the language level and finds a directory there instead of a leaf.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::string problem;
  } cases[] = {
      {"DataBeforeTheSection", [](auto& t) { pe::WriteRecord(&t, dataEntry, kRva - 1); },
       "the resource section is damaged: the data of a resource lies outside the section"},
      {"DataPastTheSection", [](auto& t) { pe::WriteRecord(&t, dataEntry + 4, uint32_t{0xfffffff0}); },
       "the resource section is damaged: the data of a resource lies outside the section"},
      {"RootPointsAtItself", [](auto& t) { pe::WriteRecord(&t, 16 + 4, pe::kResourceHighBit); },
       "the resource section is damaged: a language is not a leaf with an id"},
      {"TypeIsALeaf", [](auto& t) { pe::WriteRecord(&t, 16 + 4, uint32_t{dataEntry}); },
       "the resource section is damaged: a type is not a directory"},
      {"NamePastTheEnd", [](auto& t) { pe::WriteRecord(&t, 16, pe::kResourceHighBit | 0xffff); },
       "the resource section is damaged: a name at offset 65535 runs past its end"},
      {"IdPast65535", [](auto& t) { pe::WriteRecord(&t, 16, uint32_t{0x10000}); },
       "the resource section is damaged: the id 65536 passes 65535"},
      {"CutShort", [](auto& t) { t.resize(10); },
       "the resource section is damaged: a directory at offset 0 runs past its end"},
  };
  // Each case damages a fresh copy of the good tree, so one field is wrong at a time.
  for (const Case& c : cases) {
    std::vector<uint8_t> tree = good;
    c.damage(tree);
    std::vector<pe::Resource> resources;
    EXPECT_EQ(c.problem, pe::ReadResourceTree(tree, kRva, &resources)) << c.name;
  }
}

TEST(ResourceTree, RefusesOneResourceListedTwice) {
  // Two languages of one name, both 0x411.
  std::vector<uint8_t> tree = pe::WriteResourceTree({Ids(3, 1, 0x409, {1}), Ids(3, 1, 0x411, {2})}, kRva);
  // Offset 64 is the name field of the first language entry, the name directory at 48 plus its
  // header; writing it turns 0x409 into 0x411.
  pe::WriteRecord(&tree, 16 + 8 + 16 + 8 + 16, uint32_t{0x411});
  std::vector<pe::Resource> resources;
  EXPECT_EQ("the resource section is damaged: it lists one resource twice",
            pe::ReadResourceTree(tree, kRva, &resources));
}

}  // namespace
