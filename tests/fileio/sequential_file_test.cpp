/*
 * Pins SequentialFile's behaviour against real files in a temporary folder. Each test works on a
 * 10-byte file of digits or on files it makes, and checks return values, positions and what is
 * left on disk. The cases cover opens on an open or failed object, sharing with another holder,
 * reads and seeks near the end, the seek limit, sizes past 32 bits, closing, and OpenNew on names
 * already taken.
 */
#include "fileio/sequential_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_files.h"

namespace {

class SequentialFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Its ten bytes are the digits 0 to 9, so each byte read shows the position it came from.
  std::string existing = dir.Path("existing.bin");
  void SetUp() override { WriteText(existing, "0123456789"); }
};

// A second open of either kind returns 0 and touches neither the other file nor the first one's
// position. The next read continues at 3 with 345, and the refused OpenWrite leaves other's 5
// bytes.
TEST_F(SequentialFileTest, OpenOnAnOpenObjectFailsAndKeepsTheFirstFileAndPosition) {
  SequentialFile file;
  ASSERT_EQ(1, file.OpenRead(existing.c_str()));
  char buffer[4] = {};
  ASSERT_EQ(3u, file.Read(buffer, 3));
  WriteText(dir.Path("other"), "other");
  EXPECT_EQ(0, file.OpenRead(dir.Path("other").c_str()));
  EXPECT_EQ(0, file.OpenWrite(dir.Path("other").c_str()));
  ASSERT_EQ(3u, file.Read(buffer, 3));
  EXPECT_EQ(std::string("345"), std::string(buffer, 3));
  EXPECT_EQ(5u, ReadBytes(dir.Path("other")).size());
}

// A failed open reports like a never-opened object, with GetSize 0xFFFFFFFF and Close -1, and the
// same object can then create the missing file with OpenWrite.
TEST_F(SequentialFileTest, FailedOpenLeavesTheObjectReusable) {
  SequentialFile file;
  EXPECT_EQ(0, file.OpenRead(dir.Path("missing").c_str()));
  EXPECT_EQ(0xFFFFFFFFu, file.GetSize());
  EXPECT_EQ(-1, file.Close());
  ASSERT_EQ(1, file.OpenWrite(dir.Path("missing").c_str()));
  EXPECT_EQ(2u, file.Write("ab", 2));
  // Close gives a nonzero value on success; it is checked only against 0.
  EXPECT_NE(0, file.Close());
  EXPECT_EQ(2u, ReadBytes(dir.Path("missing")).size());
}

TEST_F(SequentialFileTest, OpenWriteEmptiesAnExistingFile) {
  SequentialFile file;
  ASSERT_EQ(1, file.OpenWrite(existing.c_str()));
  EXPECT_EQ(0u, file.GetSize());
  file.Close();
  EXPECT_TRUE(ReadBytes(existing).empty());
}

TEST_F(SequentialFileTest, OpenWriteRefusesAReadOnlyFileAndLeavesIt) {
  MakeReadOnly(existing);
  SequentialFile file;
  EXPECT_EQ(0, file.OpenWrite(existing.c_str()));
  EXPECT_EQ(10u, ReadBytes(existing).size());
  // Clearing the read-only attribute lets the same object open the file for writing.
  ASSERT_NE(0, SetFileAttributesA(existing.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(1, file.OpenWrite(existing.c_str()));
}

// What another process holds open, with its access and share masks, and whether each kind of open
// should then succeed.
struct SharingCase {
  const char* name;
  unsigned holderAccess;
  unsigned holderShare;
  bool readAllowed;
  bool writeAllowed;
};

// Lets gtest print each case by its name.
void PrintTo(const SharingCase& c, std::ostream* os) { *os << c.name; }

class SharingTest : public SequentialFileTest, public ::testing::WithParamInterface<SharingCase> {};

TEST_P(SharingTest, AnotherProcessHoldingTheFileDecidesWhichOpensSucceed) {
  const SharingCase& c = GetParam();
  FileHolder holder(existing, c.holderAccess, c.holderShare);
  ASSERT_TRUE(holder.holding());
  SequentialFile reader;
  EXPECT_EQ(c.readAllowed ? 1 : 0, reader.OpenRead(existing.c_str()));
  SequentialFile writer;
  EXPECT_EQ(c.writeAllowed ? 1 : 0, writer.OpenWrite(existing.c_str()));
  EXPECT_EQ(10u, ReadBytes(existing).size()) << "a refused OpenWrite must not empty the file";
}

INSTANTIATE_TEST_SUITE_P(
    Holders, SharingTest,
    ::testing::Values(SharingCase{"ReaderSharingRead", GENERIC_READ, FILE_SHARE_READ, true, false},
                      SharingCase{"ReaderSharingNothing", GENERIC_READ, 0, false, false},
                      SharingCase{"WriterSharingNothing", GENERIC_WRITE, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequentialFileTest, ReadsAtAndAcrossTheEndOfTheFile) {
  SequentialFile file;
  ASSERT_EQ(1, file.OpenRead(existing.c_str()));
  char buffer[32];
  EXPECT_EQ(0u, file.Read(buffer, 0));
  // Seeking to 8 leaves 2 bytes, so a 32-byte read gives 2 and the next gives 0. A seek to the end
  // or to 1000 succeeds and reads nothing.
  ASSERT_EQ(1, file.Seek(8));
  EXPECT_EQ(2u, file.Read(buffer, 32));
  EXPECT_EQ(0u, file.Read(buffer, 32));
  ASSERT_EQ(1, file.Seek(10));
  EXPECT_EQ(0u, file.Read(buffer, 1));
  EXPECT_EQ(1, file.Seek(1000));
  EXPECT_EQ(0u, file.Read(buffer, 1));
}

TEST_F(SequentialFileTest, WrongDirectionCallsTransferNothing) {
  SequentialFile reader;
  ASSERT_EQ(1, reader.OpenRead(existing.c_str()));
  EXPECT_EQ(0u, reader.Write("x", 1));
  SequentialFile writer;
  ASSERT_EQ(1, writer.OpenWrite(dir.Path("new").c_str()));
  char buffer[4];
  EXPECT_EQ(0u, writer.Read(buffer, 4));
  EXPECT_EQ(0u, writer.Write("x", 0));
}

TEST_F(SequentialFileTest, SeekRefusesPositionsFrom2To31OpenOrNot) {
  SequentialFile closed;
  // Positions past kMaxSeekPosition are refused whether the object is open or not, and on a closed
  // object even 0 is refused.
  EXPECT_EQ(0, closed.Seek(kMaxSeekPosition + 1));
  EXPECT_EQ(0, closed.Seek(0xFFFFFFFFu));
  EXPECT_EQ(0, closed.Seek(0));
  SequentialFile file;
  ASSERT_EQ(1, file.OpenRead(existing.c_str()));
  ASSERT_EQ(1, file.Seek(4));
  EXPECT_EQ(0, file.Seek(kMaxSeekPosition + 1));
  EXPECT_EQ(0, file.Seek(0xFFFFFFFFu));
  char c;
  ASSERT_EQ(1u, file.Read(&c, 1));
  EXPECT_EQ('4', c) << "a refused seek must not move the position";
}

TEST_F(SequentialFileTest, NotOpenObjectReportsFailureEverywhere) {
  SequentialFile file;
  char buffer[4];
  EXPECT_EQ(0u, file.Read(buffer, 4));
  EXPECT_EQ(0u, file.Write("abcd", 4));
  EXPECT_EQ(0xFFFFFFFFu, file.GetSize());
  EXPECT_EQ(-1, file.Close());
}

TEST_F(SequentialFileTest, CloseTwiceClosesOnce) {
  SequentialFile file;
  ASSERT_EQ(1, file.OpenWrite(existing.c_str()));
  EXPECT_NE(0, file.Close());
  // The second close finds nothing open and gives -1.
  EXPECT_EQ(-1, file.Close());
  // After the explicit close the file is free for an exclusive open.
  SequentialFile other;
  EXPECT_EQ(1, other.OpenWrite(existing.c_str()));
}

// The destructor releases the file, so the exclusive write open below succeeds.
TEST_F(SequentialFileTest, DestructionReleasesTheHandle) {
  {
    SequentialFile file;
    ASSERT_EQ(1, file.OpenWrite(existing.c_str()));
  }
  SequentialFile other;
  EXPECT_EQ(1, other.OpenWrite(existing.c_str()));
}

// 0x30000000A is high word 3 and low word 10.
TEST_F(SequentialFileTest, GetSizeGivesTheLow32BitsOfLargeFilesAndTheHighOnRequest) {
  std::string big = dir.Path("big");
  // The comma expression creates an empty file first; truncate then extends it sparsely to the
  // size.
  ASSERT_EQ(0, truncate((WriteText(big, ""), big.c_str()), 0x30000000AULL));
  SequentialFile file;
  ASSERT_EQ(1, file.OpenRead(big.c_str()));
  EXPECT_EQ(10u, file.GetSize());
  uint32_t high = 0;
  EXPECT_EQ(10u, file.GetSize(&high));
  EXPECT_EQ(3u, high);
}

// Sparse files, whose low 32 bits alone would be 10, 0xFFFFFFFF and 0.
TEST_F(SequentialFileTest, GetWholeSizeGivesAllBits) {
  for (uint64_t size : {0x30000000AULL, 0xFFFFFFFFULL, 0x100000000ULL, 10ULL}) {
    SCOPED_TRACE(size);
    std::string path = dir.Path("sized");
    ASSERT_EQ(0, truncate((WriteText(path, ""), path.c_str()), static_cast<off_t>(size)));
    SequentialFile file;
    ASSERT_EQ(1, file.OpenRead(path.c_str()));
    // GetWholeSize returns the full 64-bit size, even where the low word is 0 or 0xFFFFFFFF.
    EXPECT_EQ(size, file.GetWholeSize());
  }
  SequentialFile closed;
  // A closed object gives 0xFFFFFFFF, the same value the loop expects for a file of exactly that
  // size.
  EXPECT_EQ(0xFFFFFFFFu, closed.GetWholeSize());
}

TEST_F(SequentialFileTest, OpenNewCreatesAFileAndWritesIt) {
  SequentialFile file;
  ASSERT_EQ(1, file.OpenNew(dir.Path("new").c_str()));
  EXPECT_EQ(3u, file.Write("abc", 3));
  EXPECT_NE(0, file.Close());
  EXPECT_EQ(Bytes({'a', 'b', 'c'}), ReadBytes(dir.Path("new")));
}

// Whatever stands under the name stays as it was, and what a link points to too.
TEST_F(SequentialFileTest, OpenNewRefusesEveryNameThatIsTaken) {
  // A read-only file, a link to a file, a dangling link and a folder each stand under a name, and
  // every OpenNew on them fails with ERROR_FILE_EXISTS.
  std::string readOnly = dir.Path("read-only");
  WriteText(readOnly, "kept");
  MakeReadOnly(readOnly);
  ASSERT_EQ(0, symlink(existing.c_str(), dir.Path("link").c_str()));
  ASSERT_EQ(0, symlink(dir.Path("nowhere").c_str(), dir.Path("dangling").c_str()));
  ASSERT_EQ(0, mkdir(dir.Path("folder").c_str(), 0755));
  for (const char* name : {"existing.bin", "read-only", "link", "dangling", "folder"}) {
    SCOPED_TRACE(name);
    SequentialFile file;
    EXPECT_EQ(0, file.OpenNew(dir.Path(name).c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
  }
  EXPECT_EQ(10u, ReadBytes(existing).size());
  EXPECT_EQ(Bytes({'k', 'e', 'p', 't'}), ReadBytes(readOnly));
  // The dangling link was not followed to create its target.
  EXPECT_FALSE(FileExists(dir.Path("nowhere")));
}

}  // namespace
