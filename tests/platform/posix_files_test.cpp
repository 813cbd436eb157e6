// CreateFileA over POSIX refuses what Windows cannot open as a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "support/test_files.h"

namespace {

struct NameCase {
  const char* label;
  std::string name;
  bool creatable;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class CreatableNameTest : public ::testing::TestWithParam<NameCase> {
 protected:
  TempDir dir;
};

TEST_P(CreatableNameTest, CreatesOnlyWhatWindowsCould) {
  const NameCase& c = GetParam();
  std::string path = dir.path() + "\\" + c.name;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(c.creatable, file != INVALID_HANDLE_VALUE);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    EXPECT_TRUE(FileExists(dir.Path(c.name)));
  } else {
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), GetLastError());
  }
}

const NameCase kNameCases[] = {
    {"Plain", "a.dat", true},
    {"LineFeed", "a\nb", false},
    {"Byte01", "\x01", false},
    {"Byte1F", "a\x1f.dat", false},
    {"Less", "a<b", false},
    {"Greater", "a>b", false},
    {"Quote", "a\"b", false},
    {"Bar", "a|b", false},
    {"Question", "a?", false},
    {"Star", "*.dat", false},
    // 0x7C after a lead byte is its trail byte (CP932 0x817C), no '|'.
    {"TrailByteBar", "\x81\x7C.dat", true},
    {"TrailByteBackslashThenBar", "\x83\x5C|", false},
    {"LeadByteThenQuestion", "\x83?", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, CreatableNameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

// 1 when CreateFileA opened path, 0 when it refused, -1 when it did not come
// back within seconds (a FIFO waiting for its other end).
int OpensInChild(const std::string& path, DWORD access, DWORD disposition) {
  pid_t child = fork();
  if (child == 0) {
    alarm(5);
    HANDLE file = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
    _exit(file != INVALID_HANDLE_VALUE ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(PosixCreateFile, RefusesFifosAndDevicesWithoutWaiting) {
  TempDir dir;
  std::string fifo = dir.Path("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  std::string deviceLink = dir.Path("device");
  ASSERT_EQ(0, symlink("/dev/null", deviceLink.c_str()));
  for (const std::string& path : {fifo, deviceLink, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(0, OpensInChild(path, GENERIC_READ, OPEN_EXISTING));
    EXPECT_EQ(0, OpensInChild(path, GENERIC_WRITE, CREATE_ALWAYS));
  }
  struct stat info;
  ASSERT_EQ(0, lstat(fifo.c_str(), &info));
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(0, stat("/dev/null", &info));
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// As on Windows: the high part on request, and a cleared last error only
// where the low part reads as the failure value (other successes leave it).
TEST(PosixGetFileSize, ClearsTheLastErrorOnlyWhereTheSizeLooksLikeFailure) {
  TempDir dir;
  std::string path = dir.Path("sparse");
  WriteText(path, "");
  for (uint64_t size : {0x1FFFFFFFFULL, 10ULL}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(size)));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD high = 7;
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(static_cast<DWORD>(size), GetFileSize(file, &high));
    EXPECT_EQ(static_cast<DWORD>(size >> 32), high);
    DWORD expectedError = static_cast<DWORD>(size) == INVALID_FILE_SIZE ? 0 : ERROR_ACCESS_DENIED;
    EXPECT_EQ(expectedError, GetLastError());
    CloseHandle(file);
  }
}

// Something that is not a live file handle is refused, not used: a stray
// pointer whose first words read as a file handle on an open descriptor, a
// mutex handle, and the two values Windows calls invalid.
TEST(PosixHandles, RefusesWhatIsNotALiveFileHandle) {
  TempDir dir;
  setenv("QUENLITH_POSIX_MUTEX_DIR", dir.path().c_str(), 1);
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "handle-test");
  unsetenv("QUENLITH_POSIX_MUTEX_DIR");
  ASSERT_NE(mutex, nullptr);
  WriteText(dir.Path("data"), "x");
  int fd = open(dir.Path("data").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  uint32_t lookalike[4] = {1, static_cast<uint32_t>(fd), 0, 0};
  for (HANDLE handle : {static_cast<HANDLE>(lookalike), mutex, INVALID_HANDLE_VALUE, HANDLE{}}) {
    char byte;
    DWORD read = 1;
    SetLastError(0);
    EXPECT_FALSE(ReadFile(handle, &byte, 1, &read, nullptr));
    EXPECT_EQ(0u, read);
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ(INVALID_FILE_SIZE, GetFileSize(handle, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  }
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(static_cast<HANDLE>(lookalike)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_TRUE(CloseHandle(mutex));
  close(fd);
}

}  // namespace
