/*
 * Tests for WriteUpdater, which writes a stub, zero fill up to kPackageOffset, a package header
 * and entry table, then the entry data. By default the data is led by a verification list entry
 * holding one 64-byte record with an 8-byte digest per file. The round trip reads the result back
 * through the updater's own OpenPackageAt and checks layout, contents and digests byte by byte.
 * Parameterized cases expect each refusal to throw a one-line runtime_error and leave no output or
 * temporary file. Another test expects a pinned source that was replaced after its facts were
 * taken to be refused.
 */
#include "tools/packwriter/package_writer.h"

#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "package/checksum.h"
#include "package/package.h"
#include "package/status.h"
#include "support/test_files.h"

namespace {

using packwriter::InputEntry;
using packwriter::WriteOptions;
using packwriter::WriteUpdater;

// Copies the characters without a terminating NUL, so Data("abc") holds 3 bytes.
std::vector<uint8_t> Data(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Computes the digest as the reader side does: a zeroed PackageChecksum is fed all the bytes once,
// and its first 8 bytes of memory are the digest. The tests compare these 8 bytes with both the
// stored record and the digest WriteUpdater returns.
std::array<uint8_t, 8> ReferenceDigest(const uint8_t* bytes, size_t length) {
  PackageChecksum state = {};
  AddToChecksumReference(&state, bytes, static_cast<uint32_t>(length));
  std::array<uint8_t, 8> digest;
  memcpy(digest.data(), &state, 8);
  return digest;
}

uint32_t U32At(const Bytes& bytes, size_t at) {
  // Little-endian read. The top byte is widened to uint32_t before the shift by 24, so a byte of
  // 0x80 or more does not shift into the sign bit of int. The header bytes 05 00 00 00 give 5.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Counts only the entries directly in dir, not in subdirectories; the tests use it to see that
// nothing but the expected files is left.
size_t FilesIn(const std::string& dir) {
  size_t count = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir)) {
    (void)entry;
    ++count;
  }
  return count;
}

class PackageWriterTest : public ::testing::Test {
 protected:
  // Declared before out, so the directory exists when out's initializer asks it for a path; each
  // test gets a fresh one.
  TempDir dir;
  std::string out = dir.Path("Update.exe");
};

TEST_F(PackageWriterTest, RoundTripsThroughTheUpdatersReader) {
  // The odd size leaves a final partial chunk, whatever power-of-two buffer size the copy uses.
  std::string big(3 * 1024 * 1024 + 17, '\0');  // several copy buffers
  // Bytes 256 apart differ, because the i / 251 term grows by 1 or 2 between them while i * 7
  // repeats its low byte. A chunk copied to the wrong place therefore shows up.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  WriteText(dir.Path("big.bin"), big);
  // Four kinds of input: inline bytes, an empty entry, a file read from sourcePath, and a name
  // whose trail byte is a backslash, which must be stored as given.
  std::vector<InputEntry> inputs = {
      {"Readme.TXT", "", Data("hello")},
      {"empty.dat", "", {}},
      {"big.bin", dir.Path("big.bin"), {}},
      {"\x95\\.dat", "", Data("table")},  // 表.dat, trail byte 0x5C
  };
  std::vector<uint8_t> stub = Data("MZ stub image");
  // One record per package entry, index 0 being the list, with the offset, size and digest the
  // writer used.
  auto written = WriteUpdater(out, stub, inputs);

  Bytes file = ReadBytes(out);
  EXPECT_EQ(0, memcmp(file.data(), "MZ stub image", 13));
  // Only zero bytes lie between the end of the stub and kPackageOffset.
  for (size_t i = stub.size(); i < kPackageOffset; ++i) ASSERT_EQ(0, file[i]) << "fill byte " << i;
  // The 12-byte header tag, then the little-endian count 5: the four inputs plus the verification
  // list.
  EXPECT_EQ(0, memcmp(&file[kPackageOffset], "PackFile    \x05\0\0\0", 16));

  SequentialFile reader;
  Package package;
  ASSERT_EQ(kStatusSuccess, OpenPackageAt(reader, out.c_str(), &package));
  ASSERT_EQ(5u, package.entryCount);
  // The data area follows the 16-byte header and one 32-byte table entry per entry: kPackageOffset
  // + 16 + 160.
  EXPECT_EQ(kPackageOffset + 16 + 5 * 32, package.dataAreaBase);
  EXPECT_STREQ("fwn.hvl", package.entries[0].name);
  // The list's size is a 16-byte header plus one 64-byte record for each of the four files: 272
  // bytes.
  EXPECT_EQ(16u + 4 * 64, package.entries[0].size);
  uint32_t expectedOffset = 0;
  for (uint32_t i = 0; i < package.entryCount; ++i) {
    const PackageEntry& entry = package.entries[i];
    // Entries are packed back to back in input order from offset 0, with no gaps.
    EXPECT_EQ(expectedOffset, entry.offset) << i;
    EXPECT_EQ(written[i].offset, entry.offset);
    EXPECT_EQ(written[i].size, entry.size);
    for (uint8_t byte : entry.reserved) EXPECT_EQ(0, byte);
    expectedOffset += entry.size;
    // Package entry i holds input i - 1, since the list takes index 0.
    if (i > 0) {
      EXPECT_STREQ(inputs[i - 1].name.c_str(), entry.name);
      // Only big.bin has a sourcePath, so every entry read from a file must equal big.
      const std::string& expected = inputs[i - 1].sourcePath.empty()
                                        ? std::string(inputs[i - 1].bytes.begin(), inputs[i - 1].bytes.end())
                                        : big;
      ASSERT_EQ(expected.size(), entry.size);
      EXPECT_EQ(0, memcmp(&file[package.dataAreaBase + entry.offset], expected.data(), expected.size())) << i;
    }
  }
  EXPECT_EQ(file.size(), package.dataAreaBase + expectedOffset) << "the last entry ends the file";

  // The list is entry 0 at offset 0, so it starts the data area.
  const uint8_t* list = &file[package.dataAreaBase];
  // An 8-byte tag, 4 zero bytes and the record count 4.
  EXPECT_EQ(0, memcmp(list, "QSM_____\0\0\0\0\x04\0\0\0", 16));
  for (uint32_t i = 1; i < package.entryCount; ++i) {
    const PackageEntry& entry = package.entries[i];
    VerificationRecord record;
    // The record for entry i lies after the 16-byte list header, at 64 * (i - 1).
    memcpy(&record, list + 16 + 64 * (i - 1), 64);
    EXPECT_STREQ(entry.name, record.name);
    // The name field is NUL-padded to its full length.
    for (size_t k = strlen(record.name); k < sizeof record.name; ++k) EXPECT_EQ(0, record.name[k]);
    auto digest = ReferenceDigest(&file[package.dataAreaBase + entry.offset], entry.size);
    EXPECT_EQ(0, memcmp(digest.data(), record.digest, 8)) << entry.name;
    EXPECT_EQ(digest, written[i].digest);
  }
  // The list's own digest is returned too, computed over its 272 bytes.
  EXPECT_EQ(ReferenceDigest(list, package.entries[0].size), written[0].digest);
  ReleasePackage(&package);
}

TEST_F(PackageWriterTest, WithoutTheListDataStartsAtTheBaseAndNothingElseIsAdded) {
  WriteOptions options;
  options.verificationList = false;
  // A stub of exactly kPackageOffset bytes leaves no fill. With the list off there is one entry,
  // so the file is DataAreaBase(1) plus the 3 data bytes.
  WriteUpdater(out, Bytes(kPackageOffset, 0x90), {{"a", "", Data("abc")}}, options);
  Bytes file = ReadBytes(out);
  ASSERT_EQ(DataAreaBase(1) + 3, file.size());
  EXPECT_EQ(1u, U32At(file, kPackageOffset + 12));
  EXPECT_EQ(0, memcmp(&file[DataAreaBase(1)], "abc", 3));
}

TEST_F(PackageWriterTest, ReportsProgressUpToTheTotal) {
  uint64_t lastDone = 0, lastTotal = 0;
  WriteOptions options;
  // The callback must never see done go backwards; lastTotal keeps the last total reported.
  options.progress = [&](uint64_t done, uint64_t total) {
    EXPECT_GE(done, lastDone);
    lastDone = done;
    lastTotal = total;
  };
  WriteUpdater(out, {}, {{"a", "", Data("abcdef")}}, options);
  // The total counts entry data, list included, but not stub, fill or tables: 6 + 16 + 64 = 86.
  EXPECT_EQ(6u + 16 + 64, lastTotal);
  EXPECT_EQ(lastTotal, lastDone);
}

TEST_F(PackageWriterTest, ReplacesAnExistingFileWhole) {
  WriteText(out, std::string(200000, 'x'));
  WriteUpdater(out, {}, {{"a", "", Data("abc")}});
  // A larger existing file must leave no tail. The size is the new layout alone: a table for the
  // list and "a", 16 + 64 list bytes and 3 data bytes.
  EXPECT_EQ(DataAreaBase(2) + 16 + 64 + 3, ReadBytes(out).size());
  // Only the output remains in the directory.
  EXPECT_EQ(1u, FilesIn(dir.path()));
}

void MakeSparse(const std::string& path, off_t size) {
  WriteText(path, "");
  // truncate extends the empty file to size without writing data, so the gigabyte sources cost
  // little disk space.
  ASSERT_EQ(0, truncate(path.c_str(), size));
}

struct Refusal {
  const char* name;
  std::vector<InputEntry> entries;
  size_t stubSize;
  const char* message;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

std::vector<InputEntry> Numbered(size_t count) {
  std::vector<InputEntry> entries;
  for (size_t i = 0; i < count; ++i) entries.push_back({"e" + std::to_string(i), "", {}});
  return entries;
}

const uint64_t kGiB = uint64_t{1} << 30;

std::vector<Refusal> Refusals() {
  // Worked number for PastTheSeekLimit: c starts after the 16-byte header, four 32-byte table
  // entries (128), the list of 16 + 3 * 64 = 208 bytes and two 1 GiB files. That is 65536 + 16 +
  // 128 + 208 + 2147483648 = 2147549536, past 2^31. FileOf2GiB shows that exactly 2 GiB is refused
  // while 1 GiB passes.
  return {
      {"StubTooLarge", {}, kPackageOffset + 1, "stub"},
      {"MissingSource", {{"a", "/nonexistent/a", {}}}, 0, "/nonexistent/a"},
      {"FileOf4GiB", {{"huge", "4GiB", {}}}, 0, "\"huge\" is 2 GiB or larger"},
      {"FileOf2GiB", {{"a", "1GiB", {}}, {"b", "2GiB", {}}}, 0, "\"b\" is 2 GiB or larger"},
      {"PastTheSeekLimit",
       {{"a", "1GiB", {}}, {"b", "1GiB", {}}, {"c", "", {}}},
       0,
       "\"c\" would start at file position 2147549536"},
  };
}

class PackageWriterRefusalTest : public PackageWriterTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PackageWriterRefusalTest, RefusesWithOneLineAndWritesNothing) {
  Refusal c = GetParam();
  // Sparse sources: their size is all that is looked at before refusing.
  MakeSparse(dir.Path("4GiB"), static_cast<off_t>(4 * kGiB));
  MakeSparse(dir.Path("1GiB"), static_cast<off_t>(kGiB));
  MakeSparse(dir.Path("2GiB"), static_cast<off_t>(2 * kGiB));
  for (InputEntry& entry : c.entries) {
    // Relative names refer to the sparse files in the test directory; absolute paths such as
    // /nonexistent/a stay as they are.
    if (!entry.sourcePath.empty() && entry.sourcePath[0] != '/') entry.sourcePath = dir.Path(entry.sourcePath);
  }
  try {
    WriteUpdater(out, std::vector<uint8_t>(c.stubSize, 1), c.entries);
    FAIL() << "accepted";
  } catch (const std::runtime_error& error) {
    std::string message = error.what();
    EXPECT_NE(std::string::npos, message.find(c.message)) << message;
    // The message must be a single line.
    EXPECT_EQ(std::string::npos, message.find('\n')) << message;
  }
  EXPECT_FALSE(FileExists(out));
  // The three files are the sparse sources; any other would be an output or temporary file left
  // behind.
  EXPECT_EQ(3u, FilesIn(dir.path())) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageWriterRefusalTest, ::testing::ValuesIn(Refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// A file is decided on, then packed: whatever took its place in between is
// refused, a link to a secret above all, and nothing is written.
TEST_F(PackageWriterTest, PacksOnlyTheFileDecidedOn) {
  struct Swap {
    const char* name;
    // change alters or replaces the file at path after its facts were taken; other is the file a
    // link may point to.
    void (*change)(const std::string& path, const std::string& other);
  };
  const Swap swaps[] = {
      {"a link in its place", [](const std::string& path, const std::string& other) {
         ASSERT_EQ(0, unlink(path.c_str()));
         ASSERT_EQ(0, symlink(other.c_str(), path.c_str()));
       }},
      {"another file renamed over it", [](const std::string& path, const std::string& other) {
         WriteText(path + ".new", "v2");
         // The renamed-in file holds the same "v2" as before, so this refusal cannot rest on
         // content alone.
         ASSERT_EQ(0, rename((path + ".new").c_str(), path.c_str()));
         (void)other;
       }},
      {"grown in place", [](const std::string& path, const std::string&) { WriteText(path, "v2 and more"); }},
  };
  for (const Swap& swap : swaps) {
    std::string path = dir.Path("a.dat"), secret = dir.Path("secret");
    WriteText(path, "v2");
    WriteText(secret, "the publisher's");
    InputEntry entry{"a.dat", path, {}};
    // decided holds the facts of the file as it is now. Together with pinned, the writer is
    // expected to pack only a file that still matches them.
    entry.pinned = true;
    ASSERT_TRUE(host::FactsOfPath(path, false, &entry.decided));
    swap.change(path, secret);
    try {
      WriteUpdater(out, {}, {entry});
      ADD_FAILURE() << swap.name << ": accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string::npos, std::string(error.what()).find("a.dat: changed while packing")) << error.what();
    }
    EXPECT_FALSE(FileExists(out)) << swap.name;
    // Removes the file or link so the next swap starts from a fresh a.dat; the secret is rewritten
    // each time.
    unlink(path.c_str());
  }
  // Untouched, it is packed.
  WriteText(dir.Path("a.dat"), "v2");
  InputEntry entry{"a.dat", dir.Path("a.dat"), {}};
  entry.pinned = true;
  ASSERT_TRUE(host::FactsOfPath(entry.sourcePath, false, &entry.decided));
  WriteUpdater(out, {}, {entry});
  EXPECT_TRUE(FileExists(out));
}

TEST_F(PackageWriterTest, TwentyThreeEntriesAndAFullStubAreTheLimits) {
  // The stub fills everything up to kPackageOffset, and with the list there are kMaxEntries
  // entries. All are empty, so the file ends right after the list.
  WriteUpdater(out, std::vector<uint8_t>(kPackageOffset, 1), Numbered(kMaxEntries - 1));
  EXPECT_EQ(DataAreaBase(kMaxEntries) + sizeof(VerificationListHeader) + (kMaxEntries - 1) * sizeof(VerificationRecord),
            ReadBytes(out).size());
}

TEST_F(PackageWriterTest, UncheckedNamesMakeThePackagesTheTestsNeed) {
  // The writer lays out what it is given: names and counts are the plan's
  // (tests/tools/plan_test.cpp).
  WriteOptions options;
  // kMaxEntries + 1 inputs plus the list is more entries than the previous test's limit, yet it is
  // still written.
  auto entries = Numbered(kMaxEntries + 1);
  entries[0].name = "..\\x.dll";
  entries[1].name = "0123456789abcdef";  // fills the field, no NUL
  WriteUpdater(out, {}, entries, options);
  Bytes file = ReadBytes(out);
  EXPECT_EQ(kMaxEntries + 2, U32At(file, kPackageOffset + 12));
  // The entry table starts at kPackageOffset + 16, with 32 bytes per entry and the name first.
  // Input 0 is entry 1 at +48 and input 1 is entry 2 at +80.
  EXPECT_EQ(0, memcmp(&file[kPackageOffset + 16 + 32], "..\\x.dll\0", 9));
  EXPECT_EQ(0, memcmp(&file[kPackageOffset + 16 + 64], "0123456789abcdef", 16));
  // Reads the field after entry 2's 16-byte name. Entry 1 is empty, so entry 2 starts right after
  // the list, and the field equals the list's size.
  EXPECT_EQ(sizeof(VerificationListHeader) + (kMaxEntries + 1) * sizeof(VerificationRecord),
            U32At(file, kPackageOffset + 16 + 64 + 16));
}

}  // namespace
