// Temporary files and interrupts over POSIX. A temporary file holds an flock
// for as long as its run has it open, so that another run takes only the
// files of runs that are gone. SIGINT, SIGTERM and SIGHUP remove the one
// the handler knows of: the handler does only what is async-signal-safe,
// unlinkat and write on what fixed storage holds, and _exit. While a
// command runs on the file (a signing tool) the handler only ends the
// command's process group, and the main thread, once the group is gone,
// removes what it left and ends the run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "tools/platform/host.h"

namespace host {

namespace {

// A shell's status for a program that SIGINT ended, given for each signal
// so that a script sees one status for an interrupted run.
const int kInterruptedStatus = 130;
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flags");

// The file the handler removes. Written only with the signals blocked in the
// writing thread, and armed last, so that the handler, on whatever thread it
// runs, reads either a whole name or none.
struct Pending {
  std::atomic<bool> armed{false};
  int folder = AT_FDCWD;
  char name[PATH_MAX];
};
Pending pending;
std::atomic<bool> lineOpen{false};
// The process group of the command running on the file, 0 when none; set
// with the signals held, as pending is.
std::atomic<pid_t> runningGroup{0};
std::atomic<bool> interrupted{false};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the signal handler reads the group");

void EndLine() {
  if (lineOpen.load()) {
    ssize_t ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
  }
}

extern "C" void OnInterrupt(int) {
  pid_t group = runningGroup.load();
  if (group > 0) {
    interrupted.store(true);
    ::kill(-group, SIGTERM);
    return;
  }
  if (pending.armed.load()) ::unlinkat(pending.folder, pending.name, 0);
  EndLine();
  ::_exit(kInterruptedStatus);
}

void WatchInterrupts() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kSignals) {
    struct sigaction old;
    // A signal ignored from the start (nohup, a background job of a shell
    // without job control) stays ignored, as for any program.
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

// Keeps the signals from this thread while it lives: a signal that comes
// meanwhile waits, and then finds the file known.
class SignalsHeld {
 public:
  const sigset_t& old() const { return old_; }
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kSignals) sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

bool IsPending(int folder, const std::string& name) {
  return pending.armed.load() && pending.folder == folder && name == pending.name;
}

void Forget(int folder, const std::string& name) {
  if (IsPending(folder, name)) pending.armed.store(false);
}

// A run locks its file just after creating it: an empty file of the last
// minute may be one whose run has not locked it yet.
bool MayBeNew(const struct stat& info) { return info.st_size == 0 && std::time(nullptr) - info.st_mtime < 60; }

// Waits until every process of group has ended, the ones the command
// started included: SIGTERM first, then, after two seconds, SIGKILL. A
// process that outlives even that (one the system no longer lets end) is
// left after seven.
void EndGroup(pid_t group) {
  ::kill(-group, SIGTERM);
  for (int tick = 0; tick < 700; ++tick) {
    while (::waitpid(-group, nullptr, WNOHANG) > 0) {
    }
    if (::kill(-group, 0) != 0) return;
    if (tick == 200) ::kill(-group, SIGKILL);
    struct timespec pause = {0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

// The end of a run interrupted while a command ran on its temporary file:
// the command's group gone, the file and what the command made beside it
// under names that begin with the file's own (a "-out {}.signed") removed.
[[noreturn]] void EndInterrupted(pid_t group) {
  EndGroup(group);
  if (pending.armed.load()) {
    for (const std::string& name : NamesBeginningWith(pending.folder, pending.name)) {
      ::unlinkat(pending.folder, name.c_str(), 0);
    }
  }
  EndLine();
  ::_exit(kInterruptedStatus);
}

// Calls tcsetpgrp with SIGTTOU held: from a background group it would
// otherwise stop this process.
void SetForeground(int terminal, pid_t group) {
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &set, &old);
  ::tcsetpgrp(terminal, group);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Gives the terminal to the command's group when this run has it, so that a
// signing tool may ask for a password there (in a background group it would
// be stopped at its first read), and Ctrl-C reaches the command. Returns the
// terminal to hand back, or -1.
int HandTerminalTo(pid_t group) {
  if (!::isatty(STDIN_FILENO) || ::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return -1;
  SetForeground(STDIN_FILENO, group);
  // A read before the hand-over stopped the command: it goes on now.
  ::kill(-group, SIGCONT);
  return STDIN_FILENO;
}

}  // namespace

int RunCommandOnFile(const std::string& command, const std::string& path) {
  WatchInterrupts();
  std::fflush(nullptr);
#if defined(__linux__)
  // What the command starts and leaves is handed to this process on its
  // end, not to init, so that an interrupt can wait for it as well.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
  std::string line = CommandNamingFile(command);
  char* arguments[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(line.c_str()),
                       const_cast<char*>("updpack"), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  int error = 0;
  {
    // Held from before the command starts until its group is known, so that
    // no interrupt in between leaves it running.
    SignalsHeld held;
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setsigmask(&attributes, &held.old());
    error = ::posix_spawn(&pid, "/bin/sh", nullptr, &attributes, arguments, environ);
    ::posix_spawnattr_destroy(&attributes);
    if (error == 0) runningGroup.store(pid);
  }
  if (error != 0) return -1;
  int terminal = HandTerminalTo(pid);
  int status = 0;
  // An interrupt on this thread stops the wait at once, so that a command
  // that outlasts SIGTERM is ended all the same.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR && !interrupted.load()) {
  }
  if (terminal >= 0) SetForeground(terminal, ::getpgrp());
  {
    SignalsHeld held;
    // Ctrl-C at the terminal reaches the command's group, which has the
    // terminal, and not this process: the command's end by it is the run's.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) interrupted.store(true);
    if (interrupted.load()) EndInterrupted(pid);
    // Another signal from here on finds no group, and ends the run at once.
    runningGroup.store(0);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) != 127 ? WEXITSTATUS(status) : -1;
}

int CreateTemporaryFile(int folder, const std::string& name) {
  WatchInterrupts();
  SignalsHeld held;
  int fd = CreateNewFile(folder, name);
  if (fd < 0) return -1;
  // Where the file system has no locks, other runs cannot lock it either,
  // and so leave it alone.
  ::flock(fd, LOCK_EX | LOCK_NB);
  if (!pending.armed.load() && name.size() < sizeof pending.name) {
    pending.folder = folder;
    std::memcpy(pending.name, name.c_str(), name.size() + 1);
    pending.armed.store(true);
  }
  return fd;
}

Placing PlaceTemporaryFile(int fd, int folder, const std::string& from, const std::string& to) {
  // The lock stays on a copy of the descriptor until the file has its name:
  // closed before the rename, it could be taken for abandoned meanwhile.
  int hold = fd < 0 ? -1 : ::dup(fd);
  Placing placing = fd >= 0 && ::close(fd) != 0                                   ? Placing::WriteFailed
                    : ::renameat(folder, from.c_str(), folder, to.c_str()) != 0 ? Placing::RenameFailed
                                                                                  : Placing::Done;
  int error = errno;
  // After the rename: an interrupt in between removes a name that is gone.
  if (placing == Placing::Done) Forget(folder, from);
  if (hold >= 0) ::close(hold);
  errno = error;
  return placing;
}

bool CloseTemporaryFile(int fd, int, const std::string&) { return ::close(fd) == 0; }

void DiscardTemporaryFile(int fd, int folder, const std::string& name) {
  ::unlinkat(folder, name.c_str(), 0);
  Forget(folder, name);
  if (fd >= 0) ::close(fd);
}

bool RemoveIfAbandoned(int folder, const std::string& name) {
  int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat open, named;
  // The lock held while the name is checked to be the file opened, and removed.
  bool removed = ::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                 !MayBeNew(open) && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                 named.st_dev == open.st_dev && named.st_ino == open.st_ino &&
                 ::unlinkat(folder, name.c_str(), 0) == 0;
  ::close(fd);
  return removed;
}

void MarkLineOpen(bool open) {
  if (open) WatchInterrupts();
  lineOpen.store(open);
}

}  // namespace host
