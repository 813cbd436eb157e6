#include "package/install.h"

#include <gtest/gtest.h>
#include <stddef.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fileio/sequential_file.h"
#include "package/package_format.h"
#include "package/status.h"
#include "platform/block.h"
#include "platform/platform.h"
#include "support/test_files.h"
#include "support/test_package.h"

namespace {

using packwriter::InputEntry;
using packwriter::WriteOptions;

// Names the updater accepts but the writer refuses; no list, since the first
// record of a folded name would decide both entries.
WriteOptions UncheckedNames() {
  WriteOptions options = WithoutList();
  return options;
}

class InstallTest : public ::testing::Test, protected PackageScene {
 protected:
  void SetUp() override { WriteText(Target("uninst.lst"), std::string("game.exe\nold.pak\n") + '\0'); }

  uint32_t Install() { return InstallPackageFrom(package.c_str(), folder.c_str()); }

  std::string UninstallList() { return ReadText(Target("uninst.lst")); }
};

std::vector<InputEntry> ThreeEntries() {
  return {Entry("data1.pak", "first"), Entry("Data2.PAK", "second"), Entry("data3.pak", "third")};
}

TEST_F(InstallTest, WritesEveryEntryAndRecordsTheNames) {
  Pack(ThreeEntries());
  ASSERT_EQ(kStatusSuccess, Install());
  EXPECT_EQ("first", ReadText(Target("data1.pak")));
  EXPECT_EQ("second", ReadText(Target("Data2.PAK")));
  EXPECT_EQ("third", ReadText(Target("data3.pak")));
  // The verification list is installed like any entry, and listed first.
  EXPECT_TRUE(FileExists(Target("fwn.hvl")));
  EXPECT_EQ(std::string("game.exe\nold.pak\nfwn.hvl\ndata1.pak\nData2.PAK\ndata3.pak\n") + '\0',
            UninstallList());
}

TEST_F(InstallTest, MismatchStopsBeforeTheEntryAndLeavesLaterTargetsAlone) {
  Pack(ThreeEntries());
  Patch(DataPosition(2), {'S'});  // "second" becomes "Second"
  WriteText(Target("Data2.PAK"), "old 2");
  MakeReadOnly(Target("Data2.PAK"));
  WriteText(Target("data3.pak"), "old 3");
  std::string listBefore = UninstallList();

  EXPECT_EQ(kStatusMismatch, Install());
  EXPECT_EQ("first", ReadText(Target("data1.pak")));
  EXPECT_EQ("old 2", ReadText(Target("Data2.PAK")));
  EXPECT_FALSE(IsWritable(Target("Data2.PAK"))) << "attributes of the failing entry's target stay";
  EXPECT_EQ("old 3", ReadText(Target("data3.pak")));
  EXPECT_EQ(listBefore, UninstallList());
}

TEST_F(InstallTest, ReadOnlyTargetIsReplacedAndNoLongerReadOnly) {
  Pack(ThreeEntries());
  WriteText(Target("data1.pak"), "old");
  MakeReadOnly(Target("data1.pak"));
  ASSERT_EQ(kStatusSuccess, Install());
  EXPECT_EQ("first", ReadText(Target("data1.pak")));
  EXPECT_TRUE(IsWritable(Target("data1.pak")));
}

TEST_F(InstallTest, TargetHeldOpenByAnotherProcessStopsWithWriteFailure) {
  Pack(ThreeEntries());
  WriteText(Target("data3.pak"), "held");
  FileHolder holder(Target("data3.pak"), GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(holder.holding());
  std::string listBefore = UninstallList();
  EXPECT_EQ(kStatusWriteFailed, Install());
  EXPECT_EQ("second", ReadText(Target("Data2.PAK")));
  EXPECT_EQ("held", ReadText(Target("data3.pak")));
  EXPECT_EQ(listBefore, UninstallList());
}

TEST_F(InstallTest, EntryRunningPastTheEndOfTheFileIsUnreadable) {
  Pack(ThreeEntries());
  Bytes file = ReadBytes(package);
  file.resize(DataPosition(3) + 2);  // inside "third"
  WriteBytes(package, file);
  EXPECT_EQ(kStatusUnreadable, Install());
  EXPECT_EQ("second", ReadText(Target("Data2.PAK")));
  EXPECT_FALSE(FileExists(Target("data3.pak")));
}

TEST_F(InstallTest, PositionsTheSeekRefusesAreUnreadable) {
  for (uint32_t offset : {kMaxSeekPosition + 1 - kPackageOffset, 0xFFFFFFF0u}) {
    Pack(ThreeEntries(), WithoutList());
    Patch(RecordPosition(1) + offsetof(PackageEntry, offset), LittleEndian(offset));
    EXPECT_EQ(kStatusUnreadable, Install()) << std::hex << offset;
    EXPECT_EQ("first", ReadText(Target("data1.pak")));
    EXPECT_FALSE(FileExists(Target("Data2.PAK")));
  }
}

TEST_F(InstallTest, EmptyPackageStillUpdatesTheUninstallList) {
  Pack({}, WithoutList());
  std::string listBefore = UninstallList();
  EXPECT_EQ(kStatusSuccess, Install());
  EXPECT_EQ(listBefore, UninstallList());
  remove(Target("uninst.lst").c_str());
  EXPECT_EQ(kStatusUninstallListFailed, Install());
}

TEST_F(InstallTest, MissingUninstallListGivesItsStatusAfterEveryFileIsWritten) {
  Pack(ThreeEntries());
  remove(Target("uninst.lst").c_str());
  EXPECT_EQ(kStatusUninstallListFailed, Install());
  EXPECT_EQ("third", ReadText(Target("data3.pak")));
  EXPECT_FALSE(FileExists(Target("uninst.lst")));
}

TEST_F(InstallTest, SameNameTwiceWritesBothInOrderAndListsItOnce) {
  Pack({Entry("twin.dat", "one"), Entry("twin.dat", "two"), Entry("TWIN.dat", "three")},
       UncheckedNames());
  ASSERT_EQ(kStatusSuccess, Install());
  EXPECT_EQ("two", ReadText(Target("twin.dat")));
  // The list's search is case-sensitive, so the other spelling is a line of its own.
  EXPECT_EQ(std::string("game.exe\nold.pak\ntwin.dat\nTWIN.dat\n") + '\0', UninstallList());
}

TEST_F(InstallTest, EmptyEntryCreatesOrEmptiesItsFile) {
  WriteText(Target("empty.dat"), "not empty");
  Pack({Entry("empty.dat", ""), Entry("new.dat", "")});
  ASSERT_EQ(kStatusSuccess, Install());
  EXPECT_TRUE(ReadBytes(Target("empty.dat")).empty());
  EXPECT_TRUE(FileExists(Target("new.dat")));
}

TEST_F(InstallTest, NameIntoAMissingSubfolderCannotBeWritten) {
  Pack({Entry("ok.dat", "ok"), Entry("sub\\x.dat", "x")});
  EXPECT_EQ(kStatusWriteFailed, Install());
  EXPECT_EQ("ok", ReadText(Target("ok.dat")));
  mkdir(Target("sub").c_str(), 0755);
  EXPECT_EQ(kStatusSuccess, Install());
  EXPECT_EQ("x", ReadText(Target("sub/x.dat")));
}

// The new file's name (kNewEntryName, 16 bytes) is longer than any entry
// name, so it decides how long the install folder may be: with '\\' and the
// NUL, 242 bytes fill the 260 of the path buffer, 243 are one too many.
// An entry's new file (16 bytes of update-entry.tNN) fits beside it in a
// folder of up to 242 bytes; in a longer one the entry is written in place,
// the same file kept, as long as its own path fits; where that does not
// fit either, the target is left as it was.
TEST_F(InstallTest, LongFolderWritesInPlaceUntilThePathDoesNotFit) {
  ASSERT_EQ(16u, strlen(kNewEntryName));
  struct Case {
    size_t length;
    const char* name;
    uint32_t status;
    bool inPlace;
  };
  const Case cases[] = {
      {242, "a.dat", kStatusUninstallListFailed, false},
      {243, "a.dat", kStatusUninstallListFailed, true},
      {243, "abcdefghijk.dat", kStatusUninstallListFailed, true},  // 243 + 1 + 15 = 259 bytes
      {244, "abcdefghijk.dat", kStatusWriteFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " " + c.name);
    std::string longFolder = folder + "/" + std::string(c.length - folder.size() - 1, 'f');
    ASSERT_EQ(c.length, longFolder.size());
    mkdir(longFolder.c_str(), 0755);
    std::string target = longFolder + "/" + c.name;
    WriteText(target, "old");
    struct stat before;
    ASSERT_EQ(0, stat(target.c_str(), &before));
    Pack({Entry(c.name, "a")}, WithoutList());
    EXPECT_EQ(c.status, InstallPackageFrom(package.c_str(), longFolder.c_str()));
    struct stat after;
    ASSERT_EQ(0, stat(target.c_str(), &after));
    EXPECT_EQ(c.status == kStatusWriteFailed ? "old" : "a", ReadText(target));
    EXPECT_EQ(c.inPlace || c.status == kStatusWriteFailed, before.st_ino == after.st_ino);
    unlink(target.c_str());
  }
}

TEST_F(InstallTest, UnreadablePackagesWriteNothing) {
  EXPECT_EQ(kStatusUnreadable, InstallPackageFrom(dir.Path("missing.exe").c_str(), folder.c_str()));
  Pack(ThreeEntries());
  Patch(kPackageOffset + offsetof(PackageHeader, entryCount), LittleEndian(kMaxEntries + 1));
  EXPECT_EQ(kStatusTooManyEntries, Install());
  EXPECT_FALSE(FileExists(Target("data1.pak")));
}

// Names that Windows cannot create, or would create as another file, are
// refused when the package is opened: the entries before them stay unwritten.
TEST_F(InstallTest, NameWindowsCannotCreateWritesNothing) {
  for (const char* name : {"a?.dat", "a<b", "readme.", "data \\a.dat", "sub\\\\x.dat", "sub/", "\x82\xa0|"}) {
    SCOPED_TRACE(name);
    Pack({Entry("ok.dat", "ok"), Entry(name, "x")}, UncheckedNames());
    std::string listBefore = UninstallList();
    EXPECT_EQ(kStatusUnreadable, Install());
    EXPECT_FALSE(FileExists(Target("ok.dat")));
    EXPECT_EQ(listBefore, UninstallList());
  }
}

// updpack verify reads entries in pieces; whatever the limit, an entry must
// be judged, and summed, as the installation's one whole read does.
TEST_F(InstallTest, CheckEntryJudgesAlikeInPiecesOfAnySize) {
  Pack(ThreeEntries());
  Patch(DataPosition(2) + 4, {'X'});  // "second" becomes "secoXd"
  const VerifyOutcome expected[] = {NotListed, Verified, Mismatch, Verified};  // fwn.hvl first
  Bytes file = ReadBytes(package);
  SequentialFile packageFile;
  Package opened;
  ASSERT_EQ(kStatusSuccess, OpenPackageAt(packageFile, package.c_str(), &opened));
  VerificationList list = LoadVerificationList(packageFile, opened.entries, opened.entryCount, opened.dataAreaBase);
  for (uint32_t limit : {1u, 4u, kWholeEntry}) {
    for (uint32_t k = 0; k < opened.entryCount; ++k) {
      const unsigned char* data = file.data() + DataPosition(k);
      uint32_t size = opened.entries[k].size;
      PackageChecksum whole = {};
      AddToChecksum(&whole, data, size);
      EntryCheck check = CheckEntry(packageFile, opened, list, opened.entries[k], limit);
      EXPECT_EQ(expected[k], check.outcome) << "entry " << k << ", pieces of " << limit;
      EXPECT_EQ(0, memcmp(&whole, &check.digest, sizeof whole)) << "entry " << k << ", pieces of " << limit;
      if (limit == kWholeEntry) {
        EXPECT_EQ(0, memcmp(data, check.data, size)) << "entry " << k << ": the block is what is written";
      }
      FreeBlock(check.data);
    }
  }
  ReleaseVerificationList(&list);
  ReleasePackage(&opened);
}

// How a run is made to stop at Data2.PAK (entry 2 of fwn.hvl and three).
enum class StopBy { Mismatch, Unreadable, DiskFull, FolderInPlace, Held };

struct StopCase {
  const char* label;
  StopBy by;
  uint32_t status;
};

// What a target is on disk: its bytes (of a file), mode and modification time.
struct Snapshot {
  std::string bytes;
  mode_t mode;
  struct timespec modified;
};

Snapshot Snap(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(0, stat(path.c_str(), &info)) << path;
  return {S_ISREG(info.st_mode) ? ReadText(path) : std::string(), info.st_mode, info.st_mtim};
}

void ExpectSame(const Snapshot& before, const std::string& path) {
  Snapshot now = Snap(path);
  EXPECT_TRUE(before.bytes == now.bytes) << path << " holds " << now.bytes.size() << " bytes, not its "
                                         << before.bytes.size();
  EXPECT_EQ(before.mode, now.mode) << path;
  EXPECT_EQ(before.modified.tv_sec, now.modified.tv_sec) << path;
  EXPECT_EQ(before.modified.tv_nsec, now.modified.tv_nsec) << path;
}

// When asked, a tmpfs over the game folder, too small for Data2.PAK's new
// bytes but not for data1.pak's; unmounted at destruction.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, bool wanted) : folder_(folder) {
    mounted_ = wanted && mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=32k") == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Whatever stops the run at an entry, that entry's target and every later
// one stay byte for byte as they were, with their mode and times; the
// entries before are new, and no new file is left behind.
TEST_F(InstallTest, RunStoppedAtAnEntryLeavesItAndLaterTargetsAsTheyWere) {
  const StopCase cases[] = {
      {"mismatch", StopBy::Mismatch, kStatusMismatch},
      {"unreadable", StopBy::Unreadable, kStatusUnreadable},
      {"a write cut short by a full disk", StopBy::DiskFull, kStatusWriteFailed},
      {"a folder in the target's place", StopBy::FolderInPlace, kStatusWriteFailed},
      {"the target held by another program", StopBy::Held, kStatusWriteFailed},
  };
  const std::string big(64 * 1024, 's');
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.label);
    SmallDisk disk(folder, c.by == StopBy::DiskFull);
    if (c.by == StopBy::DiskFull && !disk.mounted()) {
      std::cout << "skipped: " << c.label << " (no tmpfs can be mounted here)\n";
      continue;
    }
    WriteText(Target("uninst.lst"), std::string("game.exe\n") + '\0');
    remove(Target("data1.pak").c_str());
    if (c.by == StopBy::FolderInPlace) {
      ASSERT_EQ(0, mkdir(Target("Data2.PAK").c_str(), 0555));
    } else {
      WriteText(Target("Data2.PAK"), "old 2");
      chmod(Target("Data2.PAK").c_str(), 0444);
    }
    WriteText(Target("data3.pak"), "old 3");
    chmod(Target("data3.pak").c_str(), 0600);
    struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, Target("Data2.PAK").c_str(), past, 0);
    utimensat(AT_FDCWD, Target("data3.pak").c_str(), past, 0);
    Pack({Entry("data1.pak", "first"), Entry("Data2.PAK", big), Entry("data3.pak", "third")});
    if (c.by == StopBy::Mismatch) Patch(DataPosition(2), {'X'});
    if (c.by == StopBy::Unreadable) {
      Bytes file = ReadBytes(package);
      file.resize(DataPosition(2) + 2);
      WriteBytes(package, file);
    }
    std::set<std::string> namesBefore = FolderNames(folder);
    const Snapshot second = Snap(Target("Data2.PAK"));
    const Snapshot third = Snap(Target("data3.pak"));
    const Snapshot list = Snap(Target("uninst.lst"));
    std::unique_ptr<FileHolder> holder;
    if (c.by == StopBy::Held) {
      holder = std::make_unique<FileHolder>(Target("Data2.PAK"), GENERIC_READ, FILE_SHARE_READ);
      ASSERT_TRUE(holder->holding());
    }

    EXPECT_EQ(c.status, Install());
    holder.reset();
    EXPECT_EQ("first", ReadText(Target("data1.pak")));
    ExpectSame(second, Target("Data2.PAK"));
    ExpectSame(third, Target("data3.pak"));
    ExpectSame(list, Target("uninst.lst"));
    namesBefore.insert({"fwn.hvl", "data1.pak"});
    EXPECT_EQ(namesBefore, FolderNames(folder));
    if (!disk.mounted()) {
      chmod(Target("Data2.PAK").c_str(), 0755);
      std::filesystem::remove_all(Target("Data2.PAK"));
    }
  }
}

// The loop with steps that only record: what each step is given, and when.
struct Recorder {
  uint32_t failWriteAt = 0xFFFFFFFFu;  // the entry whose write fails
  int listResult = 1;
  std::vector<std::string> writes;     // "k:data" of each call
  std::vector<std::string> listNames;  // of the one list call
  int listCalls = 0;

  static uint32_t Write(void* context, uint32_t k, const PackageEntry& entry, const void* data) {
    Recorder* self = static_cast<Recorder*>(context);
    self->writes.push_back(std::to_string(k) + ":" + std::string(static_cast<const char*>(data), entry.size));
    return k == self->failWriteAt ? kStatusWriteFailed : kStatusSuccess;
  }
  static int List(void* context, const char* const* names) {
    Recorder* self = static_cast<Recorder*>(context);
    ++self->listCalls;
    for (; *names != nullptr; ++names) self->listNames.push_back(*names);
    return self->listResult;
  }
};

struct LoopCase {
  const char* label;
  size_t damaged;  // the entry whose data no longer matches its record; 0: none
  uint32_t failWriteAt;
  int listResult;
  uint32_t status;
  std::vector<std::string> writes;
  int listCalls;
};

TEST_F(InstallTest, LoopGivesItsStepsEachCheckedEntryAndTheListOnlyAfterTheLast) {
  const std::vector<std::string> all = {"1:first", "2:second", "3:third"};
  const LoopCase cases[] = {
      {"every step succeeds", 0, 0xFFFFFFFFu, 1, kStatusSuccess, all, 1},
      {"a mismatch stops before its write", 2, 0xFFFFFFFFu, 1, kStatusMismatch, {"1:first"}, 0},
      {"a failed write stops the run", 0, 2, 1, kStatusWriteFailed, {"1:first", "2:second"}, 0},
      {"a failed list update", 0, 0xFFFFFFFFu, 0, kStatusUninstallListFailed, all, 1},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.label);
    Pack(ThreeEntries());
    if (c.damaged != 0) Patch(DataPosition(c.damaged), {'X'});
    SequentialFile packageFile;
    Package opened;
    ASSERT_EQ(kStatusSuccess, OpenPackageAt(packageFile, package.c_str(), &opened));
    Recorder recorder;
    recorder.failWriteAt = c.failWriteAt;
    recorder.listResult = c.listResult;
    const InstallSteps steps = {kWholeEntry, Recorder::Write, Recorder::List};
    EXPECT_EQ(c.status, RunInstallLoop(packageFile, opened, steps, &recorder));
    // fwn.hvl is entry 0; its bytes are binary, so only its index is kept.
    ASSERT_FALSE(recorder.writes.empty());
    EXPECT_EQ(0u, recorder.writes[0].find("0:"));
    EXPECT_EQ(c.writes, std::vector<std::string>(recorder.writes.begin() + 1, recorder.writes.end()));
    EXPECT_EQ(c.listCalls, recorder.listCalls);
    if (c.listCalls != 0) {
      EXPECT_EQ((std::vector<std::string>{"fwn.hvl", "data1.pak", "Data2.PAK", "data3.pak"}), recorder.listNames);
    }
    ReleasePackage(&opened);
    packageFile.Close();
  }
  EXPECT_EQ(std::string("game.exe\nold.pak\n") + '\0', UninstallList()) << "the steps alone act";
}

}  // namespace
