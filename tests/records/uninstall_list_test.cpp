#include "records/uninstall_list.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fileio/sequential_file.h"
#include "platform/platform.h"
#include "support/test_files.h"

namespace {

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The text and its closing NUL, as the list stores them.
Bytes ListOf(const std::string& text) {
  Bytes bytes = AsBytes(text);
  bytes.push_back(0);
  return bytes;
}

// A list of exactly size bytes: lines of 'x' ended by its NUL.
Bytes ListOfSize(size_t size) {
  Bytes bytes(size, 'x');
  for (size_t i = 63; i + 1 < size; i += 64) bytes[i] = '\n';
  bytes[size - 1] = 0;
  return bytes;
}

class UninstallListTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string folder = dir.path();

  std::string ListPath() const { return folder + "/uninst.lst"; }

  // Every name in the folder: a run leaves only the list and what stood there.
  std::set<std::string> Names() const { return FolderNames(folder); }

  int Update(const std::vector<const char*>& names) {
    std::vector<const char*> array(names);
    array.push_back(nullptr);
    return UpdateUninstallList(folder.c_str(), array.data());
  }

  // A folder below the scratch folder whose path is exactly length bytes.
  void UseFolderOfLength(size_t length) {
    std::string path = dir.path();
    while (path.size() < length) {
      size_t part = std::min<size_t>(length - path.size() - 1, 100);
      ASSERT_GT(part, 0u);
      path += "/" + std::string(part, 'd');
      ASSERT_EQ(0, mkdir(path.c_str(), 0755));
    }
    ASSERT_EQ(length, path.size());
    folder = path;
  }
};

struct AppendCase {
  const char* name;
  Bytes before;
  std::vector<const char*> names;
  Bytes after;
};

void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

std::vector<AppendCase> AppendCases() {
  Bytes almostFull = ListOfSize(kMaxListSize - 6);  // room for "n.dat\n" exactly
  Bytes filled(almostFull.begin(), almostFull.end() - 1);
  for (char c : std::string("n.dat\n")) filled.push_back(static_cast<unsigned char>(c));
  filled.push_back(0);
  return {
      {"AppendsInOrderAfterForeignLines", ListOf("game.exe\r\nsave\\01.dat\r\n"), {"z.pak", "a.pak"},
       ListOf("game.exe\r\nsave\\01.dat\r\nz.pak\na.pak\n")},
      {"NameInsideLongerLineNotAdded", ListOf("oldarc.dat\n"), {"arc.dat"}, ListOf("oldarc.dat\n")},
      {"NameGivenTwiceAddedOnce", ListOf("a.txt\n"), {"b.dat", "b.dat"}, ListOf("a.txt\nb.dat\n")},
      {"SearchIncludesLinesAddedNow", ListOf("a.txt\n"), {"arc01.pak", "arc0"}, ListOf("a.txt\narc01.pak\n")},
      {"LetterCaseMatters", ListOf("Arc.dat\n"), {"arc.dat"}, ListOf("Arc.dat\narc.dat\n")},
      {"ShiftJisNameByteForByte", ListOf("\x83\x41.dat\n"), {"\x83\x61.dat"}, ListOf("\x83\x41.dat\n\x83\x61.dat\n")},
      {"EmptyTextReceivesEveryName", ListOf(""), {"x.dat", "y.dat"}, ListOf("x.dat\ny.dat\n")},
      {"NoNamesRewritesSameBytes", ListOf("a\nb\n"), {}, ListOf("a\nb\n")},
      {"EmptyNameNeverAdded", ListOf("a\n"), {""}, ListOf("a\n")},
      {"GrowsToExactlyTheLimit", almostFull, {"n.dat"}, filled},
  };
}

class UninstallListAppend : public UninstallListTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(UninstallListAppend, RewritesListWithMissingNames) {
  const AppendCase& c = GetParam();
  WriteBytes(ListPath(), c.before);
  EXPECT_EQ(1, Update(c.names));
  EXPECT_EQ(c.after, ReadBytes(ListPath()));
  EXPECT_EQ(std::set<std::string>{"uninst.lst"}, Names());
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallListAppend, ::testing::ValuesIn(AppendCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UninstallListTest, SecondRunKeepsContentButStillRewrites) {
  WriteBytes(ListPath(), ListOf("base.exe\n"));
  ASSERT_EQ(1, Update({"a.pak", "B.pak"}));
  Bytes first = ReadBytes(ListPath());
  struct stat before;
  ASSERT_EQ(0, stat(ListPath().c_str(), &before));

  EXPECT_EQ(1, Update({"a.pak", "B.pak"}));
  EXPECT_EQ(first, ReadBytes(ListPath()));
  struct stat after;
  ASSERT_EQ(0, stat(ListPath().c_str(), &after));
  // Replaced by a new file, which existed beside the old one: another inode.
  EXPECT_NE(before.st_ino, after.st_ino);
}

struct RefusalCase {
  const char* name;
  Bytes list;
  std::vector<const char*> names;
  size_t folderLength;  // 0: the scratch folder itself
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

std::vector<RefusalCase> RefusalCases() {
  Bytes twoNuls = AsBytes(std::string("a\0b\n", 4));
  twoNuls.push_back(0);
  // Folder, backslash, "uninst.lst" and NUL must fit 260 bytes.
  return {
      {"EmptyFile", {}, {"a.dat"}, 0},
      {"LastByteNotNul", AsBytes("a.dat\n"), {"b.dat"}, 0},
      {"NulBeforeLastByte", twoNuls, {"c.dat"}, 0},
      {"LargerThanLimit", ListOfSize(kMaxListSize + 1), {}, 0},
      {"FullListWouldGrow", ListOfSize(kMaxListSize), {"n.dat"}, 0},
      {"OneByteTooManyAfterAppend", ListOfSize(kMaxListSize - 5), {"n.dat"}, 0},
      {"ListPathTooLong", ListOf("a\n"), {"b.dat"}, 249},
  };
}

class UninstallListRefusal : public UninstallListTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UninstallListRefusal, LeavesListByteForByte) {
  const RefusalCase& c = GetParam();
  if (c.folderLength != 0) UseFolderOfLength(c.folderLength);
  WriteBytes(ListPath(), c.list);
  EXPECT_EQ(0, Update(c.names));
  EXPECT_EQ(c.list, ReadBytes(ListPath()));
  EXPECT_EQ(std::set<std::string>{"uninst.lst"}, Names());
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallListRefusal, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UninstallListTest, FolderOfLongestPathStillWorks) {
  UseFolderOfLength(248);
  WriteBytes(ListPath(), ListOf(""));
  EXPECT_EQ(1, Update({"a.dat"}));
  EXPECT_EQ(ListOf("a.dat\n"), ReadBytes(ListPath()));
}

TEST_F(UninstallListTest, MissingListIsNotCreated) {
  EXPECT_EQ(0, Update({"a.dat"}));
  EXPECT_TRUE(Names().empty());
}

TEST_F(UninstallListTest, ReadOnlyListIsLeftAsItWas) {
  Bytes list = ListOf("a\n");
  WriteBytes(ListPath(), list);
  MakeReadOnly(ListPath());
  EXPECT_EQ(0, Update({"b.dat"}));
  EXPECT_EQ(list, ReadBytes(ListPath()));
  EXPECT_FALSE(IsWritable(ListPath()));
  EXPECT_EQ(std::set<std::string>{"uninst.lst"}, Names());
}

TEST_F(UninstallListTest, ListHeldByAnotherProcessIsLeftAsItWas) {
  struct Holder {
    unsigned access;
    unsigned share;
  };
  // A reader that shares reading lets the list be read but not replaced;
  // a writer lets nobody in.
  for (Holder h : {Holder{GENERIC_READ, FILE_SHARE_READ}, Holder{GENERIC_WRITE, 0}}) {
    SCOPED_TRACE(h.access == GENERIC_READ ? "reader" : "writer");
    Bytes list = ListOf("a\n");
    WriteBytes(ListPath(), list);
    FileHolder holder(ListPath(), h.access, h.share);
    ASSERT_TRUE(holder.holding());
    EXPECT_EQ(0, Update({"b.dat"}));
    EXPECT_EQ(list, ReadBytes(ListPath()));
    EXPECT_EQ(std::set<std::string>{"uninst.lst"}, Names());
  }
}

TEST_F(UninstallListTest, WriteFailingPartwayKeepsOldList) {
  Bytes list = ListOfSize(4096);
  WriteBytes(ListPath(), list);
  // The file size limit cuts the new list's write short; it holds for the
  // whole process, so the update runs in a child that reports its result.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(99);
    _exit(10 + Update({"new.dat"}));
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(10, WEXITSTATUS(status));
  EXPECT_EQ(list, ReadBytes(ListPath()));
  EXPECT_EQ(std::set<std::string>{"uninst.lst"}, Names());
}

// What stands under a name that the new list could take, as a package entry,
// a crashed run or another user may leave it.
enum PlantKind { kEntryFile, kReadOnlyFile, kLinkOutside, kLinkToList, kHardLinkToList, kFolder, kFifo };

struct PlantCase {
  const char* label;
  const char* name;
  PlantKind kind;
  bool removed;  // a crashed run's leftover, which the next run clears
};

void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.label; }

class UninstallListPlanted : public UninstallListTest, public ::testing::WithParamInterface<PlantCase> {
 protected:
  TempDir outside;
  std::string outsideFile = outside.Path("victim");

  void Plant(const std::string& path, PlantKind kind) {
    switch (kind) {
      case kEntryFile: WriteText(path, "entry data"); break;
      case kReadOnlyFile:
        WriteText(path, "crashed");
        MakeReadOnly(path);
        break;
      case kLinkOutside: ASSERT_EQ(0, symlink(outsideFile.c_str(), path.c_str())); break;
      case kLinkToList: ASSERT_EQ(0, symlink("uninst.lst", path.c_str())); break;
      case kHardLinkToList: ASSERT_EQ(0, link(ListPath().c_str(), path.c_str())); break;
      case kFolder: ASSERT_EQ(0, mkdir(path.c_str(), 0755)); break;
      case kFifo: ASSERT_EQ(0, mkfifo(path.c_str(), 0644)); break;
    }
  }

  // What a planted name shows afterwards: its kind and the bytes behind it.
  std::string Describe(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return "missing";
    if (S_ISLNK(info.st_mode)) return "link to " + std::filesystem::read_symlink(path).string();
    if (!S_ISREG(info.st_mode)) return "mode " + std::to_string(info.st_mode);
    Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end()) + (IsWritable(path) ? "" : " (read-only)");
  }
};

TEST_P(UninstallListPlanted, IsNeitherWrittenThroughNorReusedNorRemoved) {
  const PlantCase& c = GetParam();
  WriteText(outsideFile, "outside");
  WriteBytes(ListPath(), ListOf("a\n"));
  std::string planted = folder + "/" + c.name;
  Plant(planted, c.kind);
  std::string before = Describe(planted);

  EXPECT_EQ(1, Update({"b.dat"}));
  EXPECT_EQ(ListOf("a\nb.dat\n"), ReadBytes(ListPath()));
  EXPECT_EQ(c.removed ? "missing" : before, Describe(planted));
  EXPECT_EQ(Bytes({'o', 'u', 't', 's', 'i', 'd', 'e'}), ReadBytes(outsideFile));
  std::set<std::string> left = {"uninst.lst"};
  if (!c.removed) left.insert(c.name);
  EXPECT_EQ(left, Names());
}

// The first two names of the new list, and the fixed name it had before. A
// regular file under a name of the family is a crashed run's and is
// removed; a read-only one is left, as the updater made none.
INSTANTIATE_TEST_SUITE_P(
    Cases, UninstallListPlanted,
    ::testing::Values(PlantCase{"EntryT00", "uninst.t00", kEntryFile, true},
                      PlantCase{"ReadOnlyLeftoverT00", "uninst.t00", kReadOnlyFile, false},
                      PlantCase{"LinkOutsideT00", "uninst.t00", kLinkOutside, false},
                      PlantCase{"LinkToListT00", "uninst.t00", kLinkToList, false},
                      PlantCase{"FolderT00", "uninst.t00", kFolder, false},
                      PlantCase{"FifoT00", "uninst.t00", kFifo, false},
                      PlantCase{"EntryT01", "uninst.t01", kEntryFile, true},
                      PlantCase{"EntryLstNew", "uninst.lst.new", kEntryFile, false},
                      PlantCase{"LinkOutsideLstNew", "uninst.lst.new", kLinkOutside, false},
                      PlantCase{"HardLinkToListLstNew", "uninst.lst.new", kHardLinkToList, false}),
    [](const auto& info) { return std::string(info.param.label); });

// A package entry may bear a name of the new list's family: the list names
// it, so it is the game's file and stays; a leftover that the list does not
// name is removed.
TEST_F(UninstallListTest, FileTheListNamesIsNoLeftover) {
  WriteBytes(ListPath(), ListOf("a\nuninst.t02\n"));
  WriteText(folder + "/uninst.t00", "entry");
  WriteText(folder + "/uninst.t01", "leftover");
  WriteText(folder + "/uninst.t02", "an earlier update's entry");
  EXPECT_EQ(1, Update({"uninst.t00"}));
  EXPECT_EQ(ListOf("a\nuninst.t02\nuninst.t00\n"), ReadBytes(ListPath()));
  EXPECT_EQ("entry", ReadText(folder + "/uninst.t00"));
  EXPECT_EQ("an earlier update's entry", ReadText(folder + "/uninst.t02"));
  EXPECT_EQ((std::set<std::string>{"uninst.lst", "uninst.t00", "uninst.t02"}), Names());
}

// Names taken by what the updater never removes (here folders).
TEST_F(UninstallListTest, TakesTheFirstFreeNameAfterMany) {
  WriteBytes(ListPath(), ListOf("a\n"));
  std::set<std::string> names = {"uninst.lst"};
  for (int i = 0; i < 99; ++i) {
    std::string name = "uninst.t" + std::string(1, static_cast<char>('0' + i / 10)) + static_cast<char>('0' + i % 10);
    ASSERT_EQ(0, mkdir((folder + "/" + name).c_str(), 0755));
    names.insert(name);
  }
  EXPECT_EQ(1, Update({"b.dat"}));
  EXPECT_EQ(ListOf("a\nb.dat\n"), ReadBytes(ListPath()));
  EXPECT_EQ(names, Names());

  // With uninst.t99 taken as well no name is left: the list stays as it was.
  ASSERT_EQ(0, mkdir((folder + "/uninst.t99").c_str(), 0755));
  names.insert("uninst.t99");
  EXPECT_EQ(0, Update({"c.dat"}));
  EXPECT_EQ(ListOf("a\nb.dat\n"), ReadBytes(ListPath()));
  EXPECT_EQ(names, Names());
}

// Only the low 32 bits of this list's size are 9, and they alone would pass.
TEST_F(UninstallListTest, ListOfFourGiBAndNineBytesIsLeftAsItWas) {
  WriteBytes(ListPath(), ListOf("a.dat\nxy"));
  const off_t size = 0x100000009LL;
  ASSERT_EQ(0, truncate(ListPath().c_str(), size));
  EXPECT_EQ(0, Update({"b.dat"}));
  struct stat info;
  ASSERT_EQ(0, stat(ListPath().c_str(), &info));
  EXPECT_EQ(size, info.st_size);
  SequentialFile file;
  char head[9];
  ASSERT_EQ(1, file.OpenRead(ListPath().c_str()));
  ASSERT_EQ(9u, file.Read(head, 9));
  EXPECT_EQ(0, memcmp(head, "a.dat\nxy", 9));
  EXPECT_EQ(std::set<std::string>{"uninst.lst"}, Names());
}

}  // namespace
