#include "fileio/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "support/test_files.h"

namespace {

// A family of the test's own: the callers' families are theirs to test.
const char kFirst[] = "next.t00";

class WholeFileTest : public ::testing::Test {
 protected:
  int Replace(const std::string& path, const std::string& data, DWORD how = kReplaceReadOnly) {
    return ReplaceWholeFile(path.c_str(), data.data(), static_cast<uint32_t>(data.size()), kFirst, 0, how);
  }

  TempDir dir;
  std::string target = dir.Path("game.dat");
};

// A leftover of a killed run, a link to a file elsewhere and a dangling link
// hold the first names: none is written through, reused or removed.
TEST_F(WholeFileTest, TakenNamesAreLeftAsTheyStand) {
  WriteText(target, "old");
  WriteText(dir.Path("next.t00"), "leftover");
  WriteText(dir.Path("victim"), "elsewhere");
  ASSERT_EQ(0, symlink(dir.Path("victim").c_str(), dir.Path("next.t01").c_str()));
  ASSERT_EQ(0, symlink(dir.Path("missing").c_str(), dir.Path("next.t02").c_str()));

  ASSERT_EQ(1, Replace(target, "new"));
  EXPECT_EQ("new", ReadText(target));
  EXPECT_EQ("leftover", ReadText(dir.Path("next.t00")));
  EXPECT_EQ("elsewhere", ReadText(dir.Path("victim")));
  EXPECT_EQ(dir.Path("victim"), std::filesystem::read_symlink(dir.Path("next.t01")).string());
  EXPECT_FALSE(FileExists(dir.Path("missing")));
  EXPECT_EQ((std::set<std::string>{"game.dat", "next.t00", "next.t01", "next.t02", "victim"}), FolderNames(dir.path()));
}

TEST_F(WholeFileTest, EveryNameTakenLeavesTheTarget) {
  WriteText(target, "old");
  char name[sizeof kFirst];
  memcpy(name, kFirst, sizeof name);
  for (int candidate = 0; candidate < kReplacementCandidates; ++candidate) {
    SetReplacementCandidate(name, sizeof kFirst - 1, candidate);
    WriteText(dir.Path(name), "taken");
  }
  EXPECT_EQ(0, Replace(target, "new"));
  EXPECT_EQ("old", ReadText(target));
  EXPECT_EQ(static_cast<size_t>(kReplacementCandidates) + 1, FolderNames(dir.path()).size());
}

// The new file goes to the target's own folder, found by character: the
// second byte of 0x95 0x5C is no separator.
TEST_F(WholeFileTest, NewFileGoesBesideTheTargetInItsFolder) {
  ASSERT_EQ(0, mkdir(dir.Path("sub").c_str(), 0755));
  const std::string names[] = {"sub\\a.dat", "sub\\\x95\x5c.dat"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(1, Replace(dir.path() + "\\" + name, "new"));
  }
  EXPECT_EQ((std::set<std::string>{"sub"}), FolderNames(dir.path()));
  EXPECT_EQ((std::set<std::string>{"a.dat", "\x95\x5c.dat"}), FolderNames(dir.Path("sub")));
}

struct RefusedCase {
  const char* label;
  DWORD how;
  bool readOnly;
  int result;
};

TEST_F(WholeFileTest, ReadOnlyTargetIsReplacedOnlyWhenAsked) {
  const RefusedCase cases[] = {
      {"asked", kReplaceReadOnly, false, 1},
      {"not asked", kReplaceDurable, true, 0},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteText(target, "old");
    MakeReadOnly(target);
    EXPECT_EQ(c.result, Replace(target, "new", c.how));
    EXPECT_EQ(c.result ? "new" : "old", ReadText(target));
    EXPECT_EQ(c.readOnly, !IsWritable(target));
    EXPECT_EQ((std::set<std::string>{"game.dat"}), FolderNames(dir.path()));
    chmod(target.c_str(), 0644);
  }
}

TEST_F(WholeFileTest, FolderInTheTargetsPlaceStaysAsItWas) {
  ASSERT_EQ(0, mkdir(target.c_str(), 0555));
  EXPECT_EQ(0, Replace(target, "new"));
  struct stat info;
  ASSERT_EQ(0, stat(target.c_str(), &info));
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(0555u, info.st_mode & 07777) << "the reset of the attributes is put back";
  EXPECT_EQ((std::set<std::string>{"game.dat"}), FolderNames(dir.path()));
}

// Another program holds the target open: a hold that ends within the retries
// lets the replace through; one that outlasts them refuses it.
TEST_F(WholeFileTest, HoldOnTheTargetIsWaitedOutForAWhile) {
  WriteText(target, "old");
  auto holder = std::make_unique<FileHolder>(target, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(holder->holding());
  std::thread release([&holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kReplacePause * 3));
    holder.reset();
  });
  int result = Replace(target, "new");
  release.join();
  EXPECT_EQ(1, result);
  EXPECT_EQ("new", ReadText(target));

  FileHolder lasting(target, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(lasting.holding());
  EXPECT_EQ(0, Replace(target, "newer"));
  EXPECT_EQ("new", ReadText(target));
  EXPECT_EQ((std::set<std::string>{"game.dat"}), FolderNames(dir.path()));
}

}  // namespace
