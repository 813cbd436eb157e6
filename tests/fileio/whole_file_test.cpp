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

// A killed run's leftovers, the regular files of the family, are removed
// first; a link to a file elsewhere, a dangling link, a folder and a FIFO
// under names of the family are never written through, reused or removed.
TEST_F(WholeFileTest, LeftoversAreRemovedAndWhatElseStandsIsLeft) {
  WriteText(target, "old");
  WriteText(dir.Path("next.t00"), "leftover");
  WriteText(dir.Path("next.t42"), "leftover");
  WriteText(dir.Path("next.t4"), "not of the family");
  WriteText(dir.Path("victim"), "elsewhere");
  ASSERT_EQ(0, symlink(dir.Path("victim").c_str(), dir.Path("next.t01").c_str()));
  ASSERT_EQ(0, symlink(dir.Path("missing").c_str(), dir.Path("next.t02").c_str()));
  ASSERT_EQ(0, mkdir(dir.Path("next.t03").c_str(), 0755));
  ASSERT_EQ(0, mkfifo(dir.Path("next.t04").c_str(), 0644));

  ASSERT_EQ(1, Replace(target, "new"));
  EXPECT_EQ("new", ReadText(target));
  EXPECT_EQ("elsewhere", ReadText(dir.Path("victim")));
  EXPECT_EQ(dir.Path("victim"), std::filesystem::read_symlink(dir.Path("next.t01")).string());
  EXPECT_FALSE(FileExists(dir.Path("missing")));
  EXPECT_EQ((std::set<std::string>{"game.dat", "next.t01", "next.t02", "next.t03", "next.t04", "next.t4", "victim"}),
            FolderNames(dir.path()));
}

// Names taken by what is never removed, every one: the target stays.
TEST_F(WholeFileTest, EveryNameTakenLeavesTheTarget) {
  WriteText(target, "old");
  char name[sizeof kFirst];
  memcpy(name, kFirst, sizeof name);
  for (int candidate = 0; candidate < kReplacementCandidates; ++candidate) {
    SetReplacementCandidate(name, sizeof kFirst - 1, candidate);
    ASSERT_EQ(0, mkdir(dir.Path(name).c_str(), 0755));
  }
  EXPECT_EQ(0, Replace(target, "new"));
  EXPECT_EQ("old", ReadText(target));
  EXPECT_EQ(static_cast<size_t>(kReplacementCandidates) + 1, FolderNames(dir.path()).size());
}

// The replaced file keeps its mode and owner; the file is a new one (the
// old stays whole for whoever has it open).
TEST_F(WholeFileTest, ReplacedFileKeepsItsModeAndOwner) {
  WriteText(target, "old");
  ASSERT_EQ(0, chmod(target.c_str(), 0640));
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, chown(target.c_str(), 12345, 23456));
  }
  struct stat before;
  ASSERT_EQ(0, stat(target.c_str(), &before));
  ASSERT_EQ(1, Replace(target, "new"));
  struct stat after;
  ASSERT_EQ(0, stat(target.c_str(), &after));
  EXPECT_EQ("new", ReadText(target));
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(0640u, after.st_mode & 07777);
  EXPECT_EQ(before.st_uid, after.st_uid);
  EXPECT_EQ(before.st_gid, after.st_gid);
}

// Where the new file cannot be made (here its path would not fit), the
// target is written in place: the same file, a link refused.
TEST_F(WholeFileTest, TargetIsWrittenInPlaceWhereTheNewFileCannotBeMade) {
  std::string deep = dir.path() + "/" + std::string(MAX_PATH - dir.path().size() - 1 - sizeof kFirst, 'd');
  ASSERT_EQ(0, mkdir(deep.c_str(), 0755));
  std::string path = deep + "/a";
  ASSERT_EQ(0, NewFileFits(path.c_str(), kFirst));
  WriteText(path, "old");
  struct stat before;
  ASSERT_EQ(0, stat(path.c_str(), &before));
  ASSERT_EQ(1, Replace(path, "new"));
  struct stat after;
  ASSERT_EQ(0, stat(path.c_str(), &after));
  EXPECT_EQ("new", ReadText(path));
  EXPECT_EQ(before.st_ino, after.st_ino);

  std::string link = deep + "/b";
  ASSERT_EQ(0, symlink(dir.Path("victim").c_str(), link.c_str()));
  WriteText(dir.Path("victim"), "elsewhere");
  EXPECT_EQ(0, Replace(link, "new"));
  EXPECT_EQ("elsewhere", ReadText(dir.Path("victim")));
  EXPECT_EQ((std::set<std::string>{"a", "b"}), FolderNames(deep));
}

// A FIFO in the target's place is neither waited on nor replaced, and a
// link there is replaced itself, never what it names.
TEST_F(WholeFileTest, FifoIsLeftAndLinkIsReplacedItself) {
  ASSERT_EQ(0, mkfifo(target.c_str(), 0644));
  EXPECT_EQ(0, Replace(target, "new"));
  struct stat info;
  ASSERT_EQ(0, lstat(target.c_str(), &info));
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(0, unlink(target.c_str()));

  WriteText(dir.Path("victim"), "elsewhere");
  ASSERT_EQ(0, chmod(dir.Path("victim").c_str(), 0444));
  ASSERT_EQ(0, symlink(dir.Path("victim").c_str(), target.c_str()));
  ASSERT_EQ(1, Replace(target, "new"));
  ASSERT_EQ(0, lstat(target.c_str(), &info));
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ("new", ReadText(target));
  EXPECT_EQ("elsewhere", ReadText(dir.Path("victim")));
  ASSERT_EQ(0, stat(dir.Path("victim").c_str(), &info));
  EXPECT_EQ(0444u, info.st_mode & 07777) << "the read-only reset went through the link";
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
