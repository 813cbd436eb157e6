// The system the tools run on: everything in which Linux and Windows differ,
// behind one set of calls. tools/platform/posix/ implements them over POSIX,
// tools/platform/windows/ over the wide Windows API; CMake picks one folder.
// Paths and names are UTF-8 on both; descriptors are C runtime descriptors
// (on Windows over a handle), -1 on failure with errno set.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/messages/messages.h"

class SequentialFile;

namespace host {

// The folder that relative paths start from, where a folder descriptor is taken.
extern const int kCurrentFolder;

enum class Kind { File, Folder, Link, Other };

struct FileFacts {
  Kind kind = Kind::Other;
  const char* kindName = "";  // for Other: "a FIFO", "a device", "a socket", ...
  uint64_t size = 0;          // files only
  uint64_t device = 0;        // with index, names the file whatever its path
  uint64_t index = 0;
  int64_t modified = 0;       // seconds since 1970
  bool readOnly = false;      // Windows' read-only attribute; on POSIX, no write permission for the owner
};

// Why a path could not be opened as a regular file: the step that failed
// with the system's error, or what stands there instead.
struct OpenFailure {
  enum Step { Open, Read, NotRegular } step = Open;
  int error = 0;        // errno for Open and Read; 0 when the system gave none
  FileFacts facts = {};  // for NotRegular
};

// Opens path for reading when it is a regular file. A FIFO or a device is
// refused without waiting for a writer and without reading from it. Returns
// the descriptor, or -1 with *failure set.
// Without follow, a link at path itself is not followed: NotRegular, a link.
int OpenRegularFile(const std::string& path, OpenFailure* failure, bool follow = true);
// The same, the failure worded for a person: "not a regular file (a FIFO)".
int OpenRegularFile(const std::string& path, std::string* problem, bool follow = true);
inline int OpenRegularFileNoFollow(const std::string& path, std::string* problem) {
  return OpenRegularFile(path, problem, false);
}
// A failure as a short text: "cannot be opened: No such file or directory".
std::string Describe(const OpenFailure& failure, Reader reader);
// "" for a regular file, else "not a regular file (a FIFO)" and the like.
std::string NotRegularProblem(const FileFacts& facts, Reader reader = Reader::Person);
// The system's text for errno error: the chosen language's for a person, the
// C locale's (English) for a program.
std::string SystemErrorText(int error, Reader reader);

// Whether a and b are facts of one file, whatever paths reached it.
bool SameFile(const FileFacts& a, const FileFacts& b);

// Facts of what stands at path; follow says whether a link is followed.
// False with errno set when nothing can be found there.
bool FactsOfPath(const std::string& path, bool follow, FileFacts* facts);
// Of name in the folder open on folder, never following a link.
bool FactsOfChild(int folder, const std::string& name, FileFacts* facts);
bool FactsOfOpen(int fd, FileFacts* facts);

// Whether the running user may replace the file at path in place, as the
// updater does (a read-only file made writable first), and whether they may
// create a file in folder. An access check of the user's own rights: it
// knows nothing of another program holding the file, nor of an elevated
// run. True where the check itself cannot be made.
bool MayReplaceFile(const std::string& path);
bool MayCreateIn(const std::string& folder);
// Whether the running user may remove what stands at path from its folder,
// or put another file in its place, as the updater's rename does: on POSIX
// a sticky folder then asks that the user own it or the folder (root may);
// on Windows, the right to delete it or to delete in the folder. True where
// the check cannot be made.
bool MayRemove(const std::string& path);
// Whether folder's file system has room for one more file (a free inode on
// POSIX); true where it cannot be told.
bool HasRoomForFile(const std::string& folder);

// Folders as descriptors, each step below one never following a link.
int OpenFolder(const std::string& path);
int OpenChildFolder(int folder, const std::string& name);
int MakeChildFolder(int folder, const std::string& name);  // 0, or -1 (EEXIST when it stands)
// The names in a folder, "." and ".." left out, in no order. False with errno set.
bool FolderNames(const std::string& path, std::vector<std::string>* names);

// A new file, created exclusively: whatever stands under name, a link
// included, is neither followed nor opened. Read and write.
int CreateNewFile(int folder, const std::string& name);
// Renames from over to in folder, replacing a file there; 0 or -1.
int RenameInFolder(int folder, const std::string& from, const std::string& to);
int RemoveFromFolder(int folder, const std::string& name);
// The names in the folder at path (relative to folder; "" for folder itself),
// "." and ".." left out, in no order. False with errno set.
bool FolderNamesAt(int folder, const std::string& path, std::vector<std::string>* names);

// A temporary file: a new file as CreateNewFile makes it, which stays its
// run's own until PlaceTemporaryFile or DiscardTemporaryFile. Meanwhile
// another run's RemoveIfAbandoned leaves it alone (on Linux it holds an
// flock; on Windows it is open without sharing for delete), and an interrupt
// (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break, closing the
// console, logoff, shutdown) removes it, ends a line left open
// (MarkLineOpen) and ends the program: status 130 on Linux,
// STATUS_CONTROL_C_EXIT as Windows gives a program that Ctrl-C ends. The
// interrupt knows one such file at a time; a second open at once is still
// removed by the run itself, but not on an interrupt.
int CreateTemporaryFile(int folder, const std::string& name);
// Closes fd, a failed close counting as a failed write, and renames from
// over to. On failure errno is set and from is still the run's own to discard.
// fd -1: closed before (CloseTemporaryFile).
enum class Placing { Done, WriteFailed, RenameFailed };
Placing PlaceTemporaryFile(int fd, int folder, const std::string& from, const std::string& to);
// Closes the temporary file's fd before it is placed, so that another program
// can change it (a signing tool); an interrupt still removes it by name. False
// when the close failed, which counts as a failed write.
bool CloseTemporaryFile(int fd, int folder, const std::string& name);
// Closes fd (unless -1) and removes name.
void DiscardTemporaryFile(int fd, int folder, const std::string& name);
// Removes name when it is a regular file that no run holds as its temporary
// file any more (its run was killed, or the machine lost power); true when
// removed.
bool RemoveIfAbandoned(int folder, const std::string& name);
// Whether a line without its line feed stands on standard error, which an
// interrupt then ends.
void MarkLineOpen(bool open);

int Duplicate(int fd);
int Close(int fd);
ssize_t Read(int fd, void* buffer, size_t count);
ssize_t ReadAt(int fd, void* buffer, size_t count, uint64_t position);
ssize_t WriteAt(int fd, const void* buffer, size_t count, uint64_t position);
// Lets the system copy count bytes between the files without passing them
// through the process. -1 with errno ENOSYS where it cannot.
ssize_t KernelCopy(int in, uint64_t from, int out, uint64_t to, size_t count);
// The file will be read once, front to back.
void AdviseSequential(int fd);
// Opens the updater's own reader on the very file open on fd, not on
// whatever stands under its name by now.
bool OpenReaderOn(int fd, SequentialFile& reader);

// How many threads to read back and checksum the output on, of wanted; 0:
// the writing thread does it.
unsigned ChecksumThreads(unsigned wanted);

// SHA-256 by the system's own, well-kept implementation (OpenSSL's libcrypto
// on Linux, CNG on Windows), which uses the processor's SHA instructions
// where it has them. Failures of the library throw std::runtime_error.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Add(const void* data, size_t length);
  // The 32 bytes of the digest; the object is spent afterwards.
  std::vector<uint8_t> Finish();

 private:
  struct State;
  State* state_;
};

// The running program's own file; empty when unknown.
std::string OwnExecutable();

// Between UTF-8 and Shift_JIS (code page 932). Empty when the input holds a
// character the target cannot represent, or bytes that are not well formed.
std::optional<std::string> ShiftJisToUtf8(const std::string& text);
std::optional<std::string> Utf8ToShiftJis(const std::string& text);

// One component of a stored name (Shift_JIS bytes, no separator) as the
// host's name of the file the updater makes of it, in UTF-8: what the
// system's code page 932 calls read it as on Windows; on POSIX its UTF-8
// form, or the bytes themselves where they are no Shift_JIS text (a lone
// lead byte), as a program that names files by their bytes leaves them.
std::string HostNameOfStored(const std::string& component);

// UTF-8 text onto stdout or stderr: to a console as the characters it holds,
// elsewhere as the UTF-8 bytes.
void Write(FILE* stream, const std::string& text);
// printf into Write.
int Printf(FILE* stream, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
bool IsTerminal(FILE* stream);
// Standard input as bytes, with nothing translated.
void BinaryStandardInput();
// When the console was opened for this run alone (a program started from
// Explorer, by a double click or a drop) and neither input nor output is
// redirected, keeps it on screen until a key is pressed.
void HoldConsoleIfOwn();

// Runs command through the system's shell (/bin/sh on Linux, cmd on
// Windows) with the tool's standard streams, each {} in it standing for
// path, and waits: its exit status, or -1 when it could not be run or did
// not exit on its own. The path reaches the command as data, never as shell
// text: as the shell's first argument, "${1}", on Linux, and in the
// variable UPDPACK_FILE, "%UPDPACK_FILE%", set for the command alone, on
// Windows; so that no character of a folder's name is read as shell syntax,
// whichever quotes the command puts around {}. The command runs in a group
// of its own (a process group; a job object on Windows) with all it starts:
// an interrupt meanwhile ends that group, waits for it, removes the
// temporary file and whatever the command left under names that begin with
// the temporary file's name, and ends the program as an interrupt does.
int RunCommandOnFile(const std::string& command, const std::string& path);
// command as the shell is given it by RunCommandOnFile.
std::string CommandNamingFile(const std::string& command);

// What stands for the path in place of each {}, by the quoting at its place:
// outside quotes, inside double quotes, inside single quotes.
struct PathWords {
  const char* bare;
  const char* doubleQuoted;
  const char* singleQuoted;
  char escape;                 // the shell's escape character
  bool escapesInDoubleQuotes;  // whether it escapes inside double quotes too
  bool singleQuotes;           // whether ' quotes at all
};
std::string CommandWithPathAs(const std::string& command, const PathWords& words);
// The files beside name (a path relative to folder) whose names begin with
// its last component, name itself among them, as paths relative to folder.
std::vector<std::string> NamesBeginningWith(int folder, const std::string& name);
// What separates the components of a path.
extern const char kSeparators[];

}  // namespace host

// The program's own main, given its arguments in UTF-8 (the program first);
// main on POSIX and wmain on Windows call it.
int ToolMain(const std::vector<std::string>& arguments);
