// The resource editor on the real updater.exe of the windows build.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "package/package_format.h"
#include "support/test_files.h"
#include "support/test_icons.h"
#include "tools/pe/pe_format.h"
#include "tools/pe/pe_image.h"
#include "tools/pe/resource_tree.h"
#include "tools/pe/resources.h"

namespace {

using Image = std::vector<uint8_t>;

// Read once and kept for the process. It is empty when the built stub is missing, which
// ASSERT_STUB turns into a failure naming the file.
const Image& Stub() {
  static const Image stub = FileExists(WINDOWS_STUB) ? ReadBytes(WINDOWS_STUB) : Image();
  return stub;
}

// WINDOWS_STUB must expand to a string literal, since it is pasted into the message.
#define ASSERT_STUB() ASSERT_FALSE(Stub().empty()) << "missing " WINDOWS_STUB " (build the windows preset)"

struct Headers {
  // The file offset of the optional header.
  size_t optionalAt = 0;
  pe::OptionalHeader32 optional{};
  std::vector<pe::SectionHeader> sections;
  // Stays 0 if no section is named .rsrc.
  size_t resources = 0;  // the index of .rsrc
};

// Reads the headers without validity checks and is meant for the built stub and its rewrites. The
// section table is taken to start right after sizeof(OptionalHeader32), not after the file
// header's optional-header size field.
Headers ReadImageHeaders(const Image& image) {
  Headers h;
  uint32_t peOffset = 0;
  pe::ReadRecord(image, pe::kPeOffsetField, &peOffset);
  pe::FileHeader file{};
  pe::ReadRecord(image, peOffset + 4, &file);
  // Past the 4-byte signature and the file header.
  h.optionalAt = peOffset + 4 + sizeof file;
  pe::ReadRecord(image, h.optionalAt, &h.optional);
  h.sections.resize(file.numberOfSections);
  for (size_t i = 0; i < h.sections.size(); ++i) {
    pe::ReadRecord(image, h.optionalAt + sizeof h.optional + i * sizeof(pe::SectionHeader), &h.sections[i]);
    if (std::string(h.sections[i].name) == ".rsrc") h.resources = i;
  }
  return h;
}

// Rounds up to a multiple of alignment, which must be nonzero: AlignUp(0x1234, 0x200) = 0x1433 /
// 0x200 * 0x200 = 0x1400.
uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The section's bytes as stored in the file, padding to the file alignment included.
Image RawData(const Image& image, const pe::SectionHeader& s) {
  return Image(image.begin() + s.pointerToRawData, image.begin() + s.pointerToRawData + s.sizeOfRawData);
}

// What must hold of any rewrite of the stub: the sections before .rsrc
// untouched, .rsrc exactly as large as its directory says, .reloc's bytes
// moved whole to follow it with the directory that points at them, no byte
// after it, and the header fields that follow from these.
void ExpectRewrittenFrom(const Image& original, const Image& image) {
  Headers before = ReadImageHeaders(original), after = ReadImageHeaders(image);
  ASSERT_EQ(before.sections.size(), after.sections.size());
  ASSERT_EQ(before.resources, after.resources);
  // The checks below need .rsrc second to last and .reloc last.
  ASSERT_EQ(before.resources + 2, after.sections.size()) << "the stub ends with .rsrc and .reloc";
  // Everything before the optional header: the MZ header, its program, the PE signature and the
  // file header.
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + before.optionalAt, image.begin()))
      << "the MZ and file headers are untouched";
  // Sections before .rsrc keep their headers and bytes.
  for (size_t i = 0; i < before.resources; ++i) {
    EXPECT_EQ(0, std::memcmp(&before.sections[i], &after.sections[i], sizeof(pe::SectionHeader))) << i;
    EXPECT_EQ(RawData(original, before.sections[i]), RawData(image, after.sections[i])) << i;
  }
  const pe::OptionalHeader32& o = after.optional;
  const pe::SectionHeader& rsrc = after.sections[after.resources];
  const pe::SectionHeader& reloc = after.sections[after.resources + 1];
  const pe::SectionHeader& oldRsrc = before.sections[before.resources];
  const pe::SectionHeader& oldReloc = before.sections[before.resources + 1];
  // .rsrc stays in place in memory and in the file; only its size may change.
  EXPECT_EQ(oldRsrc.virtualAddress, rsrc.virtualAddress);
  EXPECT_EQ(oldRsrc.pointerToRawData, rsrc.pointerToRawData);
  EXPECT_EQ(oldRsrc.characteristics, rsrc.characteristics);
  // The resource directory covers exactly the virtual size of .rsrc, so the section holds the tree
  // and nothing more.
  EXPECT_EQ(rsrc.virtualAddress, o.directories[pe::kResourceDirectory].virtualAddress);
  EXPECT_EQ(rsrc.virtualSize, o.directories[pe::kResourceDirectory].size);
  EXPECT_EQ(AlignUp(rsrc.virtualSize, o.fileAlignment), rsrc.sizeOfRawData);

  // .reloc moves to the first section-aligned address after .rsrc, and in the file directly after
  // .rsrc's raw data. Its size and bytes stay the same.
  EXPECT_EQ(rsrc.virtualAddress + AlignUp(rsrc.virtualSize, o.sectionAlignment), reloc.virtualAddress);
  EXPECT_EQ(rsrc.pointerToRawData + rsrc.sizeOfRawData, reloc.pointerToRawData);
  EXPECT_EQ(oldReloc.virtualSize, reloc.virtualSize);
  EXPECT_EQ(RawData(original, oldReloc), RawData(image, reloc));
  const pe::DataDirectory& oldRelocations = before.optional.directories[pe::kBaseRelocationDirectory];
  // The relocation directory keeps its offset within .reloc, so it moves with the section.
  EXPECT_EQ(oldRelocations.virtualAddress - oldReloc.virtualAddress,
            o.directories[pe::kBaseRelocationDirectory].virtualAddress - reloc.virtualAddress);
  EXPECT_EQ(oldRelocations.size, o.directories[pe::kBaseRelocationDirectory].size);

  EXPECT_EQ(size_t{reloc.pointerToRawData} + reloc.sizeOfRawData, image.size()) << "no byte after .reloc";
  // SizeOfImage ends at .reloc's end, rounded up to the section alignment.
  EXPECT_EQ(AlignUp(reloc.virtualAddress + reloc.virtualSize, o.sectionAlignment), o.sizeOfImage);
  // Initialized data changes by exactly the change in .rsrc's raw size.
  EXPECT_EQ(before.optional.sizeOfInitializedData + rsrc.sizeOfRawData - oldRsrc.sizeOfRawData,
            o.sizeOfInitializedData);
  size_t checkSumAt = after.optionalAt + offsetof(pe::OptionalHeader32, checkSum);
  // The checksum must be nonzero and equal ImageCheckSum over the new bytes, given the offset of
  // the checksum field.
  EXPECT_NE(0u, o.checkSum);
  EXPECT_EQ(pe::ImageCheckSum(image, checkSumAt), o.checkSum);

  // Every other field of the optional header is as it was.
  pe::OptionalHeader32 expected = before.optional;
  // Copies in the fields checked above, so the memcmp compares every other field.
  expected.sizeOfInitializedData = o.sizeOfInitializedData;
  expected.sizeOfImage = o.sizeOfImage;
  expected.checkSum = o.checkSum;
  expected.directories[pe::kResourceDirectory] = o.directories[pe::kResourceDirectory];
  expected.directories[pe::kBaseRelocationDirectory] = o.directories[pe::kBaseRelocationDirectory];
  EXPECT_EQ(0, std::memcmp(&expected, &o, sizeof o));
}

// Icons are compared image by image in order, with data byte for byte.
void ExpectSameImages(const std::vector<pe::IconImage>& expected, const std::vector<pe::IconImage>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].width, actual[i].width) << i;
    EXPECT_EQ(expected[i].height, actual[i].height) << i;
    EXPECT_EQ(expected[i].colorCount, actual[i].colorCount) << i;
    EXPECT_EQ(expected[i].planes, actual[i].planes) << i;
    EXPECT_EQ(expected[i].bitCount, actual[i].bitCount) << i;
    EXPECT_EQ(expected[i].data, actual[i].data) << i;
  }
}

void ExpectSameVersion(const pe::VersionInfo& expected, const pe::VersionInfo& actual) {
  // Compares the four 16-bit parts of each version number, then each text.
  EXPECT_TRUE(std::equal(expected.fileVersion, expected.fileVersion + 4, actual.fileVersion));
  EXPECT_TRUE(std::equal(expected.productVersion, expected.productVersion + 4, actual.productVersion));
  EXPECT_EQ(expected.productName, actual.productName);
  EXPECT_EQ(expected.companyName, actual.companyName);
  EXPECT_EQ(expected.fileDescription, actual.fileDescription);
  EXPECT_EQ(expected.legalCopyright, actual.legalCopyright);
  EXPECT_EQ(expected.fileVersionText, actual.fileVersionText);
  EXPECT_EQ(expected.productVersionText, actual.productVersionText);
}

// The resources of image as (type, id, language), each an id.
std::vector<std::tuple<int, int, int>> Listed(const Image& image) {
  Headers h = ReadImageHeaders(image);
  const pe::SectionHeader& s = h.sections[h.resources];
  std::vector<pe::Resource> resources;
  // The tree is read from the first virtualSize bytes only, leaving out the padding to the file
  // alignment.
  EXPECT_EQ("", pe::ReadResourceTree(
                    Image(image.begin() + s.pointerToRawData, image.begin() + s.pointerToRawData + s.virtualSize),
                    s.virtualAddress, &resources));
  std::vector<std::tuple<int, int, int>> listed;
  // Only ids are kept. Types 3, 14, 16 and 24 in the tests are the icon image, icon group, version
  // and manifest types of the Windows resource format.
  for (const pe::Resource& r : resources) listed.emplace_back(r.type.id, r.name.id, r.language);
  return listed;
}

pe::VersionInfo QuenlithVersion() {
  pe::VersionInfo v;
  // 65535 is the largest value a 16-bit version part can hold.
  uint16_t file[4] = {1, 2, 300, 65535}, product[4] = {1, 2, 0, 0};
  std::copy(file, file + 4, v.fileVersion);
  std::copy(product, product + 4, v.productVersion);
  v.productName = u8"クエンリス";
  v.companyName = "Ormica";
  v.fileDescription = u8"Quenlith アップデート 1.02 \U0001F48E";  // a surrogate pair in UTF-16
  v.legalCopyright = u8"© 2024 Ormica";
  v.fileVersionText = "1.02";
  v.productVersionText = "1.02 (2024-05)";
  return v;
}

// Requests administrator rights; the tests expect DescribeResources to report this level and set
// asksForAdministrator.
const char kAdministratorManifest[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
    "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>\n"
    "    <requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>\n"
    "  </requestedPrivileges></security></trustInfo>\n"
    "</assembly>\n";

TEST(PeResources, TheChecksumIsTheLinkers) {
  ASSERT_STUB();
  Headers h = ReadImageHeaders(Stub());
  ASSERT_NE(0u, h.optional.checkSum) << "the stub is linked with a checksum";
  // The stub's stored checksum must equal ImageCheckSum over its bytes, the same check
  // ExpectRewrittenFrom applies to every rewrite.
  EXPECT_EQ(h.optional.checkSum, pe::ImageCheckSum(Stub(), h.optionalAt + offsetof(pe::OptionalHeader32, checkSum)));
}

TEST(PeResources, DescribesTheStub) {
  ASSERT_STUB();
  pe::ResourceSummary summary;
  ASSERT_EQ("", pe::DescribeResources(Stub(), &summary));
  std::vector<pe::IconImage> drawn;
  ASSERT_EQ("", pe::ReadIconFile(ReadBytes(TESTS_DIR "/../resources/updater.ico"), &drawn));
  // The stub's icon is the one in resources/updater.ico, and it has no version or manifest.
  ExpectSameImages(drawn, summary.icon);
  EXPECT_FALSE(summary.hasVersion);
  EXPECT_FALSE(summary.hasManifest);
  EXPECT_FALSE(summary.asksForAdministrator);
}

TEST(PeResources, NoChangesLeaveEveryByte) {
  ASSERT_STUB();
  Image image = Stub();
  // An empty change must not rewrite the image at all, not even its checksum.
  EXPECT_EQ("", pe::ChangeResources(&image, {}));
  EXPECT_EQ(Stub(), image);
}

TEST(PeResources, ReadsBackWhatItWrote) {
  ASSERT_STUB();
  std::vector<pe::IconImage> icon = {BitmapImage(16, 1), BitmapImage(32, 2), BitmapImage(48, 3)};
  pe::VersionInfo version = QuenlithVersion();
  std::string manifest = kAdministratorManifest;
  Image image = Stub();
  // The three pointers are icon, version and manifest, in that order.
  ASSERT_EQ("", pe::ChangeResources(&image, {&icon, &version, &manifest}));
  ExpectRewrittenFrom(Stub(), image);
  // The rewritten image still ends before the package offset.
  EXPECT_EQ("", pe::StubProblem(image.data(), image.size(), kPackageOffset));

  pe::ResourceSummary summary;
  ASSERT_EQ("", pe::DescribeResources(image, &summary));
  ExpectSameImages(icon, summary.icon);
  ASSERT_TRUE(summary.hasVersion);
  ExpectSameVersion(version, summary.version);
  ASSERT_TRUE(summary.hasManifest);
  EXPECT_EQ(manifest, summary.manifest);
  EXPECT_EQ("requireAdministrator", summary.executionLevel);
  EXPECT_TRUE(summary.asksForAdministrator);
  // The old images are gone, and every resource is Japanese.
  std::vector<std::tuple<int, int, int>> expected = {{3, 1, 0x411},    {3, 2, 0x411},  {3, 3, 0x411},
                                                     {14, 101, 0x411}, {16, 1, 0x411}, {24, 1, 0x411}};
  // The three new icon images get ids 1 to 3, the group 101, and the version and manifest 1 each;
  // none of the stub's own icon images is listed.
  EXPECT_EQ(expected, Listed(image));
}

TEST(PeResources, EachPartAloneLeavesTheOthers) {
  ASSERT_STUB();
  std::string manifest = kAdministratorManifest;
  Image image = Stub();
  // A null part is left as it is: first only the manifest changes, then only the version on the
  // already changed image.
  ASSERT_EQ("", pe::ChangeResources(&image, {nullptr, nullptr, &manifest}));
  ExpectRewrittenFrom(Stub(), image);
  pe::VersionInfo version;
  version.productName = "Quenlith";
  ASSERT_EQ("", pe::ChangeResources(&image, {nullptr, &version, nullptr}));
  pe::ResourceSummary summary, original;
  ASSERT_EQ("", pe::DescribeResources(image, &summary));
  ASSERT_EQ("", pe::DescribeResources(Stub(), &original));
  // The icon is still the stub's, and the manifest from the first change survives the second.
  ExpectSameImages(original.icon, summary.icon);
  EXPECT_EQ(manifest, summary.manifest);
  ExpectSameVersion(version, summary.version);
}

TEST(PeResources, TheSameChangesGiveTheSameBytes) {
  ASSERT_STUB();
  std::vector<pe::IconImage> icon = {BitmapImage(32, 7), PngImage(900, 8)};
  pe::VersionInfo version = QuenlithVersion();
  Image once = Stub(), again = Stub();
  ASSERT_EQ("", pe::ChangeResources(&once, {&icon, &version, nullptr}));
  ASSERT_EQ("", pe::ChangeResources(&again, {&icon, &version, nullptr}));
  // Two separate runs on the same input give the same bytes.
  EXPECT_EQ(once, again);
  Image twice = once;
  ASSERT_EQ("", pe::ChangeResources(&twice, {&icon, &version, nullptr}));
  EXPECT_EQ(once, twice) << "the image depends on its resources, not on how often they were set";
}

TEST(PeResources, GrowsAndMovesTheRelocations) {
  ASSERT_STUB();
  // A PNG image of 256 pixels (0 in its directory entry) beside bitmaps:
  // .rsrc passes its page, so .reloc moves one page on.
  std::vector<pe::IconImage> icon = {BitmapImage(16, 1), BitmapImage(48, 2), PngImage(12000, 3)};
  Image image = Stub();
  ASSERT_EQ("", pe::ChangeResources(&image, {&icon, nullptr, nullptr}));
  ExpectRewrittenFrom(Stub(), image);
  Headers before = ReadImageHeaders(Stub()), after = ReadImageHeaders(image);
  // Once .rsrc grows past its page, .reloc's address and the file size grow too.
  EXPECT_GT(after.sections[after.resources + 1].virtualAddress, before.sections[before.resources + 1].virtualAddress);
  EXPECT_GT(image.size(), Stub().size());
  pe::ResourceSummary summary;
  ASSERT_EQ("", pe::DescribeResources(image, &summary));
  ExpectSameImages(icon, summary.icon);
  EXPECT_EQ(0, summary.icon[2].width);
}

TEST(PeResources, ShrinksToTheSameBytesFromAnyStart) {
  ASSERT_STUB();
  std::vector<pe::IconImage> big = {PngImage(30000, 1)};
  std::vector<pe::IconImage> small = {SmallImage(16, 4, 60, 2)};
  Image fromStub = Stub();
  // A one-image icon smaller than the stub's shrinks the image.
  ASSERT_EQ("", pe::ChangeResources(&fromStub, {&small, nullptr, nullptr}));
  ExpectRewrittenFrom(Stub(), fromStub);
  EXPECT_LT(fromStub.size(), Stub().size());

  Image grown = Stub();
  ASSERT_EQ("", pe::ChangeResources(&grown, {&big, nullptr, nullptr}));
  Image shrunk = grown;
  ASSERT_EQ("", pe::ChangeResources(&shrunk, {&small, nullptr, nullptr}));
  ExpectRewrittenFrom(grown, shrunk);
  // Shrinking after growing gives the same bytes as changing the stub directly, so nothing of the
  // larger layout remains.
  EXPECT_EQ(fromStub, shrunk);
}

TEST(PeResources, ManyImagesKeepTheirOrderAndIds) {
  ASSERT_STUB();
  std::vector<pe::IconImage> icon;
  // kMaxIconImages images of sizes 1 upward, with bit depths alternating 32 and 8.
  for (uint8_t i = 0; i < pe::kMaxIconImages; ++i) icon.push_back(SmallImage(i + 1, i % 2 ? 8 : 32, 24, i));
  Image image = Stub();
  ASSERT_EQ("", pe::ChangeResources(&image, {&icon, nullptr, nullptr}));
  ExpectRewrittenFrom(Stub(), image);
  pe::ResourceSummary summary;
  ASSERT_EQ("", pe::DescribeResources(image, &summary));
  ExpectSameImages(icon, summary.icon);
  auto listed = Listed(image);
  // One entry per image, plus the group.
  EXPECT_EQ(pe::kMaxIconImages + 1, listed.size());
  // Images get ids 1, 2, ... in order, so the 64th listed entry is image id 64 of type 3.
  EXPECT_EQ(std::make_tuple(3, 64, 0x411), listed[63]);
}

TEST(PeResources, VersionResourceLeavesOutEmptyTextAndNamesJapanese) {
  ASSERT_STUB();
  pe::VersionInfo version = QuenlithVersion();
  // An empty text is left out of the resource, while the rest still reads back unchanged.
  version.legalCopyright.clear();
  Image image = Stub();
  ASSERT_EQ("", pe::ChangeResources(&image, {nullptr, &version, nullptr}));
  pe::ResourceSummary summary;
  ASSERT_EQ("", pe::DescribeResources(image, &summary));
  ExpectSameVersion(version, summary.version);

  std::vector<uint8_t> data;
  ASSERT_EQ("", pe::VersionResource(version, &data));
  // Searches the resource for text in UTF-16 little-endian, followed by the given bytes.
  auto has = [&](const std::u16string& text, std::vector<uint8_t> after = {}) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
    bytes.insert(bytes.end(), after.begin(), after.end());
    return std::search(data.begin(), data.end(), bytes.begin(), bytes.end()) != data.end();
  };
  // The string table's key: language and code page as 8 hex digits.
  EXPECT_TRUE(has(u"041104b0"));
  EXPECT_TRUE(has(u"CompanyName"));
  EXPECT_FALSE(has(u"LegalCopyright"));
  // "Translation", its NUL, two bytes to a multiple of 4, then the language
  // and the code page, UTF-16.
  EXPECT_TRUE(has(u"Translation", {0, 0, 0, 0, 0x11, 0x04, 0xb0, 0x04}));
  // The first 16-bit word, little-endian, is the root block's length and must equal the whole
  // resource's size.
  EXPECT_EQ(data.size(), size_t{data[0]} | data[1] << 8) << "the root's length is the resource's";
}

struct Manifest {
  const char* name;
  std::string text;
  std::string level;
  bool administrator;
};

void PrintTo(const Manifest& c, std::ostream* os) { *os << c.name; }

class PeResourcesManifest : public ::testing::TestWithParam<Manifest> {};

TEST_P(PeResourcesManifest, TellsTheLevelItAsksFor) {
  ASSERT_STUB();
  // Each case's text goes inside an assembly element.
  std::string manifest = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\">" + GetParam().text + "</assembly>";
  Image image = Stub();
  ASSERT_EQ("", pe::ChangeResources(&image, {nullptr, nullptr, &manifest}));
  pe::ResourceSummary summary;
  ASSERT_EQ("", pe::DescribeResources(image, &summary));
  EXPECT_TRUE(summary.hasManifest);
  EXPECT_EQ(GetParam().level, summary.executionLevel);
  EXPECT_EQ(GetParam().administrator, summary.asksForAdministrator);
}

// The level comes from requestedExecutionLevel alone. It is found with or without a namespace
// prefix, with single quotes, with spaces around "=" and with other attributes before it. A level
// attribute on another element is ignored, and without the element the level is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeResourcesManifest,
    ::testing::Values(
        Manifest{"Administrator", "<requestedExecutionLevel level=\"requireAdministrator\"/>", "requireAdministrator",
                 true},
        Manifest{"SingleQuotesAfterUiAccess",
                 "<v3:requestedExecutionLevel uiAccess='false'\n    level = 'requireAdministrator' />",
                 "requireAdministrator", true},
        Manifest{"AsInvoker", "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>", "asInvoker", false},
        Manifest{"HighestAvailable", "<requestedExecutionLevel level=\"highestAvailable\"/>", "highestAvailable",
                 false},
        Manifest{"NoLevel", "<dependency/>", "", false},
        Manifest{"LevelOfAnotherElement",
                 "<requestedExecutionLevel uiAccess=\"false\"/><x level=\"requireAdministrator\"/>", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadImage {
  const char* name;
  // damage gets the headers as read from the undamaged stub.
  std::function<void(Image&, const Headers&)> damage;
  std::string problem;
};

void PrintTo(const BadImage& c, std::ostream* os) { *os << c.name; }

class PeResourcesRefusesImage : public ::testing::TestWithParam<BadImage> {};

void PutDirectory(Image& image, const Headers& h, size_t index, pe::DataDirectory directory) {
  // Each data directory is 8 bytes, address then size, in the optional header's directories array.
  pe::WriteRecord(&image, h.optionalAt + offsetof(pe::OptionalHeader32, directories) + index * 8, directory);
}

size_t SectionAt(const Headers& h, size_t index) {
  // The file offset of a section header, with the table taken to follow OptionalHeader32 directly,
  // as in ReadImageHeaders.
  return h.optionalAt + sizeof(pe::OptionalHeader32) + index * sizeof(pe::SectionHeader);
}

TEST_P(PeResourcesRefusesImage, LeavesItAsItWas) {
  ASSERT_STUB();
  Image image = Stub();
  Headers h = ReadImageHeaders(image);
  GetParam().damage(image, h);
  std::vector<pe::IconImage> icon = {BitmapImage(16, 1)};
  Image damaged = image;
  EXPECT_EQ(GetParam().problem, pe::ChangeResources(&image, {&icon, nullptr, nullptr}));
  // On refusal the image must stay exactly as damaged.
  EXPECT_EQ(damaged, image);
}

// Pe32Plus sets the high byte of the magic, turning 0x10b into 0x20b. In SymbolTable, optionalAt -
// 20 is the file header, whose offset 8 holds the symbol table pointer. BytesAfterTheLastSection
// appends 7 bytes, the count the message names.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeResourcesRefusesImage,
    ::testing::Values(
        BadImage{"NotAnImage", [](Image& i, const Headers&) { i.assign(100, 'x'); },
                 "the image is not a Windows program: it does not start with \"MZ\""},
        BadImage{"Pe32Plus", [](Image& i, const Headers& h) { i[h.optionalAt + 1] = 2; },
                 "the image is not a 32-bit one (PE32)"},
        BadImage{"NoResources",
                 [](Image& i, const Headers& h) {
                   // A zero address and size: no resources.
                   PutDirectory(i, h, pe::kResourceDirectory, {0, 0});
                 },
                 "the image has no resource section"},
        BadImage{"ResourcesWithinASection",
                 [](Image& i, const Headers& h) {
                   // The resource directory points 16 bytes into .rsrc instead of at its start.
                   PutDirectory(i, h, pe::kResourceDirectory, {h.sections[h.resources].virtualAddress + 16, 100});
                 },
                 "the image's resources do not start a section of their own"},
        BadImage{"Signed",
                 [](Image& i, const Headers& h) {
                   // A certificate directory at the file's end, with 8 bytes appended for it; this
                   // directory holds a file offset, hence i.size().
                   PutDirectory(i, h, pe::kSecurityDirectory, {static_cast<uint32_t>(i.size()), 8});
                   i.resize(i.size() + 8);
                 },
                 "the image is signed, and a new resource section would void its signature"},
        BadImage{"BytesAfterTheLastSection", [](Image& i, const Headers&) { i.resize(i.size() + 7); },
                 "the image has 7 bytes after its last section"},
        BadImage{"RelocationsElsewhere",
                 [](Image& i, const Headers& h) {
                   // The relocation directory points into the first section while .reloc still
                   // follows the resources.
                   PutDirectory(i, h, pe::kBaseRelocationDirectory, {h.sections[0].virtualAddress, 8});
                 },
                 "the image's section \".reloc\" follows its resources and cannot move"},
        BadImage{"ImportsAfterTheResources",
                 [](Image& i, const Headers& h) {
                   // Directory 1, the import directory, is placed inside .reloc, after the
                   // resources.
                   PutDirectory(i, h, 1, {h.sections[h.resources + 1].virtualAddress, 20});
                 },
                 "the image's data directory 1 lies in or after its resources"},
        BadImage{"SymbolTable",
                 [](Image& i, const Headers& h) { pe::WriteRecord(&i, h.optionalAt - 20 + 8, uint32_t{0x6000}); },
                 "the image carries a symbol table after its sections"},
        BadImage{"RelocationsNotNextInTheFile",
                 [](Image& i, const Headers& h) {
                   // .reloc's PointerToRawData is set 0x200 before the end, so its raw data no
                   // longer starts where .rsrc's ends.
                   pe::WriteRecord(&i, SectionAt(h, h.resources + 1) + 20, static_cast<uint32_t>(i.size() - 0x200));
                 },
                 "the image's section \".reloc\" does not follow its resources directly"},
        BadImage{"ResourceTreeCountsTooMany",
                 [](Image& i, const Headers& h) {
                   // Offset 14 of the root resource directory is its count of id entries; 0xffff
                   // entries cannot fit in the section.
                   pe::WriteRecord(&i, h.sections[h.resources].pointerToRawData + 14, uint16_t{0xffff});
                 },
                 "the resource section is damaged: the entries of the directory at offset 0 run past its end"}),
    [](const auto& info) { return std::string(info.param.name); });

// Valid parts of a change, which each case spoils in one way.
struct Parts {
  // One 16-pixel bitmap image, an empty version and the administrator manifest together make a
  // valid change.
  std::vector<pe::IconImage> icon = {BitmapImage(16, 1)};
  pe::VersionInfo version;
  std::string manifest = kAdministratorManifest;
};

struct BadChange {
  const char* name;
  std::function<void(Parts&)> spoil;
  std::string problem;
};

void PrintTo(const BadChange& c, std::ostream* os) { *os << c.name; }

class PeResourcesRefusesChange : public ::testing::TestWithParam<BadChange> {};

TEST_P(PeResourcesRefusesChange, LeavesTheImageAsItWas) {
  ASSERT_STUB();
  Parts parts;
  GetParam().spoil(parts);
  Image image = Stub();
  EXPECT_EQ(GetParam().problem, pe::ChangeResources(&image, {&parts.icon, &parts.version, &parts.manifest}));
  // A refused change leaves the stub's bytes untouched.
  EXPECT_EQ(Stub(), image);
}

// Images are counted from 1, so the pushed one is "image 2", and 65 images are one more than the
// 64 allowed. Each invalid byte sequence is named by the field it was put in. In TooLarge, 40000
// characters become 80000 bytes in UTF-16, past 64 KiB.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeResourcesRefusesChange,
    ::testing::Values(BadChange{"NoImages", [](Parts& p) { p.icon.clear(); }, "the new icon has no images"},
                      BadChange{"EmptyImage",
                                [](Parts& p) {
                                  // An image with no data.
                                  p.icon.push_back(pe::IconImage{32, 32, 0, 1, 32, {}});
                                },
                                "image 2 of the new icon is empty"},
                      BadChange{"TooManyImages", [](Parts& p) { p.icon.resize(65, p.icon[0]); },
                                "the new icon has 65 images, more than 64"},
                      BadChange{"NotUtf8", [](Parts& p) { p.version.productName = "Quenlith \xff"; },
                                "the version's product name is not UTF-8 text"},
                      BadChange{"Surrogate", [](Parts& p) { p.version.companyName = "\xed\xa0\x80"; },
                                "the version's company name is not UTF-8 text"},
                      BadChange{"Overlong", [](Parts& p) { p.version.fileDescription = "\xc0\xaf"; },
                                "the version's file description is not UTF-8 text"},
                      BadChange{"CutSequence", [](Parts& p) { p.version.legalCopyright = "\xe3\x82"; },
                                "the version's copyright is not UTF-8 text"},
                      BadChange{"Nul",
                                [](Parts& p) {
                                  // Built with an explicit length of 3 so the NUL stays in the
                                  // string; the literal is split so "\0" and "2" are not read as
                                  // one octal escape.
                                  p.version.fileVersionText = std::string(
                                      "1\0"
                                      "2",
                                      3);
                                },
                                "the version's file version text holds a NUL character"},
                      BadChange{"TooLarge", [](Parts& p) { p.version.productVersionText = std::string(40000, 'x'); },
                                "the version information passes the 64 KiB a version resource can hold"},
                      BadChange{"EmptyManifest", [](Parts& p) { p.manifest.clear(); }, "the manifest is empty"},
                      BadChange{"ManifestNotXml", [](Parts& p) { p.manifest = "requireAdministrator"; },
                                "the manifest has no <assembly> element"},
                      BadChange{"ManifestNotUtf8", [](Parts& p) { p.manifest = "<assembly>\xfe</assembly>"; },
                                "the manifest is not UTF-8 text"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
