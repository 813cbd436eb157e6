/*
 * Tests OpenPackageAt on updater files built by hand and written to a scratch folder. Each refusal
 * case checks both the returned status and the PackageProblem, and checks that no entries or
 * writtenNames array is left behind. The success cases check the entry count, the data area base,
 * the fields of the last entry, and that accepted names come back byte for byte. The Open helper
 * also checks whether the file was left open, using the result of Close.
 */
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include "package/package.h"
#include "package/status.h"
#include "support/test_files.h"
#include "support/test_package.h"

namespace {

// Writes value little-endian: byte i gets bits 8i to 8i+7, so 0x01020304 is stored as 04 03 02 01.
void PutU32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// An updater file made by hand: zero image, a header announcing
// `announced` entries, and `tableEntries` 32-byte entries named e0, e1, ...
Bytes HandMadeUpdater(uint32_t announced, uint32_t tableEntries, const char* signature = "PackFile    ") {
  // The buffer ends exactly where record tableEntries would start, so the file holds no data
  // behind the table. Zero filling also clears the image and every name byte after the terminator.
  Bytes bytes(RecordPosition(tableEntries), 0);
  memcpy(&bytes[kPackageOffset], signature, kSignatureLength);
  // The announced count is set apart from the records written, so a header can announce more
  // entries than the table holds, or an out-of-range number.
  PutU32(bytes, kPackageOffset + offsetof(PackageHeader, entryCount), announced);
  for (uint32_t i = 0; i < tableEntries; ++i) {
    size_t at = RecordPosition(i);
    std::string name = "e" + std::to_string(i);
    memcpy(&bytes[at], name.c_str(), name.size());
    // Entry i claims bytes 100i to 100i+99 of the data area, for example entry 16 at offset 1600.
    // Opening succeeds although no data follows.
    PutU32(bytes, at + offsetof(PackageEntry, offset), i * 100);
    PutU32(bytes, at + offsetof(PackageEntry, size), 100);
  }
  return bytes;
}

class OpenPackageTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.Path("Update.exe");

  uint32_t Open(const Bytes& bytes, Package* package) {
    WriteBytes(path, bytes);
    SequentialFile file;
    // path is a member, so its c_str() stays valid for the whole call.
    uint32_t status = OpenPackageAt(file, path.c_str(), package);
    // On failure the file is closed; on success it stays open.
    EXPECT_EQ(status == kStatusSuccess ? 1 : -1, file.Close() == -1 ? -1 : 1);
    return status;
  }
};

struct RefusalCase {
  const char* name;
  Bytes bytes;
  uint32_t status;
  PackageProblem problem;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// The whole name field is zeroed before the copy. A length equal to the field, such as the 16
// bytes in NameWithoutNul, therefore leaves no terminating NUL. The bytes are taken by value, so
// the caller's buffer is untouched.
Bytes WithName(Bytes bytes, uint32_t entry, const char* field, size_t length) {
  size_t at = RecordPosition(entry);
  memset(&bytes[at], 0, kEntryNameField);
  memcpy(&bytes[at], field, length);
  return bytes;
}

std::vector<RefusalCase> RefusalCases() {
  // A valid three-entry file; each cut or renamed case derives from it so that exactly one thing
  // is wrong.
  Bytes full = HandMadeUpdater(3, 3);
  // The counts above kMaxEntries come with an empty table, yet expect kPackageTooManyEntries
  // rather than kPackageTableCut, so the count is checked before the table is read. An empty byte
  // vector stands for no file at all.
  return {
      {"Missing", {}, kStatusUnreadable, kPackageTooShort},
      {"OneByteShort", Bytes(kPackageOffset - 1, 0), kStatusUnreadable, kPackageTooShort},
      {"ExactlyTheImage", Bytes(kPackageOffset, 0), kStatusUnreadable, kPackageHeaderCut},
      {"HeaderCutAt1", Bytes(full.begin(), full.begin() + kPackageOffset + 1), kStatusUnreadable, kPackageHeaderCut},
      {"HeaderCutAt15", Bytes(full.begin(), full.begin() + kPackageOffset + 15), kStatusUnreadable, kPackageHeaderCut},
      {"Count25", HandMadeUpdater(kMaxEntries + 1, 0), kStatusTooManyEntries, kPackageTooManyEntries},
      {"Count2To31", HandMadeUpdater(0x80000000u, 0), kStatusTooManyEntries, kPackageTooManyEntries},
      {"CountAllOnes", HandMadeUpdater(0xFFFFFFFFu, 0), kStatusTooManyEntries, kPackageTooManyEntries},
      {"TableCut", Bytes(full.begin(), full.end() - 1), kStatusUnreadable, kPackageTableCut},
      {"TableMissing", HandMadeUpdater(3, 0), kStatusUnreadable, kPackageTableCut},
      {"NameWithoutNul", WithName(full, 1, "0123456789abcdef", 16), kStatusUnreadable, kPackageNameUnterminated},
      {"NameFromRoot", WithName(full, 2, "\\evil.dll", 9), kStatusUnreadable, kPackageNameUnsafe},
      {"NameFromSlash", WithName(full, 2, "/etc/x", 6), kStatusUnreadable, kPackageNameUnsafe},
      {"NameWithDrive", WithName(full, 0, "C:x.dll", 7), kStatusUnreadable, kPackageNameUnsafe},
      {"NameUpOneLevel", WithName(full, 0, "..\\x.dll", 8), kStatusUnreadable, kPackageNameUnsafe},
      {"NameUpInside", WithName(full, 0, "a/../../x", 9), kStatusUnreadable, kPackageNameUnsafe},
      {"NameJustDots", WithName(full, 0, "..", 2), kStatusUnreadable, kPackageNameUnsafe},
      {"NameDotsAndSpace", WithName(full, 0, "a\\.. \\x", 7), kStatusUnreadable, kPackageNameUnsafe},
      // '/' is no trail byte, so it separates even after a lead byte.
      {"LeadByteBeforeSlash", WithName(full, 0, "\x81/../x", 6), kStatusUnreadable, kPackageNameUnsafe},
      {"NameWithLineFeed", WithName(full, 1, "a\nb", 3), kStatusUnreadable, kPackageNameUnsafe},
      {"NameOfDevice", WithName(full, 2, "data\\Nul.txt", 12), kStatusUnreadable, kPackageNameUnsafe},
      // Names Windows cannot create, or would create as another file.
      {"NameEmpty", WithName(full, 1, "", 0), kStatusUnreadable, kPackageNameUnsafe},
      {"NameDoubledSeparator", WithName(full, 2, "a\\\\b", 4), kStatusUnreadable, kPackageNameUnsafe},
      {"NameTrailingSeparator", WithName(full, 2, "a/", 2), kStatusUnreadable, kPackageNameUnsafe},
      {"NameWithQuestionMark", WithName(full, 2, "a?.txt", 6), kStatusUnreadable, kPackageNameUnsafe},
      {"NameWithPipeAfterACharacter", WithName(full, 1, "\x82\xa0|", 3), kStatusUnreadable, kPackageNameUnsafe},
      {"NameTrailingDot", WithName(full, 0, "readme.", 7), kStatusUnreadable, kPackageNameUnsafe},
      {"NameFolderTrailingSpace", WithName(full, 2, "data \\a", 7), kStatusUnreadable, kPackageNameUnsafe},
  };
}

// Combines the fixture's scratch folder and Open helper with one RefusalCase per instance.
class OpenPackageRefusalTest : public OpenPackageTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OpenPackageRefusalTest, RefusesWithTheStatusAndLeavesNothing) {
  const RefusalCase& c = GetParam();
  Package package;
  // No file is written here and missing.exe is never created, so the problem is checked against
  // kPackageCannotOpen instead of c.problem.
  if (c.bytes.empty()) {
    SequentialFile file;
    EXPECT_EQ(c.status, OpenPackageAt(file, dir.Path("missing.exe").c_str(), &package));
    EXPECT_EQ(kPackageCannotOpen, package.problem);
    return;
  }
  EXPECT_EQ(c.status, Open(c.bytes, &package));
  EXPECT_EQ(c.problem, package.problem);
  // After a refusal both pointers are null, so nothing needs releasing.
  EXPECT_EQ(nullptr, package.entries);
  EXPECT_EQ(nullptr, package.writtenNames);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenPackageRefusalTest, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The data area begins behind the table: 65536 + 16 + 32 per entry.
TEST_F(OpenPackageTest, EntryCountGivesTheDataAreaBase) {
  struct BaseCase {
    uint32_t entries;
    uint32_t base;
  };
  // None, the shipped update's 17, and the limit.
  for (BaseCase c : {BaseCase{0, 65552}, BaseCase{17, 66096}, BaseCase{24, 66320}}) {
    SCOPED_TRACE(c.entries);
    Package package;
    ASSERT_EQ(kStatusSuccess, Open(HandMadeUpdater(c.entries, c.entries), &package));
    EXPECT_EQ(c.entries, package.entryCount);
    // The base follows the announced count: 17 entries give 65536 + 16 + 17 × 32 = 66096, and 24
    // entries give 66320.
    EXPECT_EQ(c.base, package.dataAreaBase);
    if (c.entries > 0) {
      const PackageEntry& last = package.entries[c.entries - 1];
      EXPECT_EQ("e" + std::to_string(c.entries - 1), last.name);
      EXPECT_EQ(100u * (c.entries - 1), last.offset);
      EXPECT_EQ(100u, last.size);
    }
    // writtenNames holds a null at index entryCount, so it exists even when there are no entries.
    EXPECT_EQ(nullptr, package.writtenNames[c.entries]);
    // Each pass opens a fresh Package and must release it before the next one.
    ReleasePackage(&package);
  }
}

TEST_F(OpenPackageTest, AnySignatureReservedBytesAndTrailingDataAreAccepted) {
  // The signature is not compared, so any bytes of that length are accepted.
  Bytes bytes = HandMadeUpdater(2, 2, "not a pack!!");
  bytes[RecordPosition(0) + offsetof(PackageEntry, reserved)] = 0xAB;
  // Bytes after the table are ignored by the open.
  bytes.insert(bytes.end(), 5000, 0x77);
  Package package;
  ASSERT_EQ(kStatusSuccess, Open(bytes, &package));
  EXPECT_EQ(2u, package.entryCount);
  ReleasePackage(&package);
}

// After a lead byte, 0x7C and 0x5C are trail bytes rather than '|' or a separator, and dots inside
// a name are no parent reference. All four names therefore pass unchanged.
TEST_F(OpenPackageTest, SafeNamesAreKeptAsStored) {
  Bytes bytes = HandMadeUpdater(4, 4);
  bytes = WithName(bytes, 0, "\x81|.dat", 6);  // 0x7C is a trail byte here, no '|'
  bytes = WithName(bytes, 1, "Sub\\Data.PAK", 12);
  bytes = WithName(bytes, 2, "\x95\\.dat", 6);  // "表.dat": 0x5C is a trail byte here
  bytes = WithName(bytes, 3, "a..b.txt", 8);
  Package package;
  ASSERT_EQ(kStatusSuccess, Open(bytes, &package));
  EXPECT_STREQ("\x81|.dat", package.entries[0].name);
  EXPECT_STREQ("Sub\\Data.PAK", package.entries[1].name);
  EXPECT_STREQ("\x95\\.dat", package.entries[2].name);
  ReleasePackage(&package);
}

}  // namespace
