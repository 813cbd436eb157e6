#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "commands.h"
#include "printing.h"
#include "package/names.h"
#include "package/package_format.h"
#include "platform/shift_jis.h"
#include "release_diff.h"
#include "stub_location.h"
#include "tools/platform/host.h"
#include "tools/packwriter/descriptor.h"
#include "tools/packwriter/package_writer.h"
#include "tools/packwriter/shown_text.h"

namespace {

namespace fs = std::filesystem;
using packwriter::ShownText;

const uint64_t kProgressThreshold = 8 << 20;

[[noreturn]] void Refuse(const std::string& message) { throw std::runtime_error(message); }

std::string DefaultStub() {
  StubSearch search = FindStub();
  if (search.found.empty()) Refuse("no stub given and none found at " + search.places + ": use --stub FILE");
  return search.found;
}

// Reads the stub whole; *info identifies the file it came from.
std::vector<uint8_t> ReadStub(const std::string& path, host::FileFacts* info) {
  std::string problem;
  packwriter::Descriptor open(host::OpenRegularFile(path, &problem));
  int fd = open.get();
  if (fd < 0) Refuse(path + ": the stub: " + problem);
  if (!host::FactsOfOpen(fd, info)) Refuse(path + ": the stub cannot be read: " + std::strerror(errno));
  // One byte more than fits tells a stub that is too large without reading it all.
  std::vector<uint8_t> stub(kPackageOffset + 1);
  size_t got = 0;
  while (got < stub.size()) {
    ssize_t piece = host::Read(fd, stub.data() + got, stub.size() - got);
    if (piece < 0 && errno == EINTR) continue;
    if (piece < 0) Refuse(path + ": the stub cannot be read");
    if (piece == 0) break;
    got += static_cast<size_t>(piece);
  }
  stub.resize(got);
  if (stub.size() > kPackageOffset) {
    Refuse(path + ": the stub is " + std::to_string(info->size) + " bytes, more than the " +
           std::to_string(kPackageOffset) + " that fit before the package");
  }
  return stub;
}

bool SameFile(const host::FileFacts& a, const host::FileFacts& b) {
  return a.device == b.device && a.index == b.index;
}

// The finished file is renamed over the output, which would destroy an input
// or the stub given as the output (found by device and inode, whatever the
// name), and would replace a device node such as /dev/null, a FIFO or a
// folder with a regular file. An output inside a folder being read would be
// read by the next run, or replace a release file. Checked before anything
// is written.
void CheckOutput(const std::string& output, const ReleaseDiff& diff, const host::FileFacts* stub) {
  std::error_code error;
  fs::path folder = fs::absolute(fs::u8path(output), error).parent_path();
  for (const std::string& root : diff.roots) {
    host::FileFacts rootFacts, above;
    if (!host::FactsOfPath(root, true, &rootFacts)) continue;
    for (fs::path at = folder; !error; at = at.parent_path()) {
      if (host::FactsOfPath(at.u8string(), true, &above) && SameFile(above, rootFacts)) {
        Refuse(output + ": inside " + root + ", a folder being packed or compared: the output would replace its "
               "files or be packed by the next run; write it elsewhere");
      }
      if (at == at.parent_path()) break;
    }
  }
  host::FileFacts existing;
  if (!host::FactsOfPath(output, true, &existing)) return;  // a new file, or one that cannot be made
  std::string problem = host::NotRegularProblem(existing);
  if (!problem.empty()) Refuse(output + ": " + problem + ": only a regular file is replaced by the output");
  if (stub != nullptr && SameFile(existing, *stub)) Refuse(output + ": is the stub: writing the output would destroy it");
  for (const auto& input : diff.read) {
    if (SameFile(existing, input.second)) {
      Refuse(output + ": is the input " + input.first + ": writing the output would destroy it");
    }
  }
}

// Windows runs an executable without a manifest elevated on its own only when
// its name suggests an installer; otherwise its writes into a protected
// install folder are silently redirected to the user's VirtualStore.
bool NameSuggestsInstaller(const std::string& output) {
  std::string name = fs::u8path(output).filename().u8string();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"update", "setup", "install", "patch"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string Mebibytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

// A progress line on standard error, redrawn a few times a second.
class ProgressBar {
 public:
  void Update(uint64_t done, uint64_t total) {
    if (total <= kProgressThreshold) return;
    auto now = std::chrono::steady_clock::now();
    if (!started_) {
      started_ = true;
      start_ = now;
    } else if (done < total && now - lastDraw_ < std::chrono::milliseconds(100)) {
      return;
    }
    lastDraw_ = now;
    const int width = 30;
    int filled = static_cast<int>(done * width / total);
    double seconds = std::chrono::duration<double>(now - start_).count();
    std::string rate = seconds > 0 ? Mebibytes(static_cast<uint64_t>(done / seconds)) + "/s" : "";
    host::Printf(stderr, "\r%3d%% [%s%s] %s / %s  %s   ", static_cast<int>(done * 100 / total),
                 std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(),
                 Mebibytes(done).c_str(), Mebibytes(total).c_str(), rate.c_str());
    drawn_ = true;
  }
  // Ends the line, so that what follows starts on a line of its own.
  void Finish() {
    if (drawn_) host::Write(stderr, "\n");
    drawn_ = false;
  }
  ~ProgressBar() { Finish(); }

 private:
  bool started_ = false;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, lastDraw_;
};

}  // namespace

int CreateCommand(const CreateArguments& arguments) {
  ReleaseDiff diff = DecideEntries({arguments.bases, arguments.inputs, arguments.excludes, arguments.verificationList,
                                    arguments.settingsFile},
                                   arguments.quiet);
  const std::vector<packwriter::InputEntry>& entries = diff.entries;
  if (arguments.dryRun) {
    CheckOutput(arguments.output, diff, nullptr);
    packwriter::WriteOptions checks;
    checks.verificationList = arguments.verificationList;
    checks.displayName = [](const std::string& name) { return DisplayName(name.c_str()); };
    packwriter::CheckUpdater(entries, checks);
    if (!arguments.quiet) host::Printf(stdout, "dry run: %zu files would be packed, nothing written\n", entries.size());
    return kExitOk;
  }
  host::FileFacts stubInfo;
  std::vector<uint8_t> stub = ReadStub(arguments.stub.empty() ? DefaultStub() : arguments.stub, &stubInfo);
  CheckOutput(arguments.output, diff, &stubInfo);
  ProgressBar bar;
  packwriter::WriteOptions options;
  options.verificationList = arguments.verificationList;
  options.displayName = [](const std::string& name) { return DisplayName(name.c_str()); };
  if (!arguments.quiet && host::IsTerminal(stderr)) {
    options.progress = [&](uint64_t done, uint64_t total) { bar.Update(done, total); };
  }
  auto written = packwriter::WriteUpdater(arguments.output, stub, entries, options);
  bar.Finish();
  if (!NameSuggestsInstaller(arguments.output)) {
    Warn(arguments.output,
         "the name holds none of \"update\", \"setup\", \"install\", \"patch\": Windows will not run it "
         "elevated, and its writes into a protected install folder are redirected");
  }
  if (!arguments.quiet) {
    uint64_t bytes = 0;
    for (const auto& entry : written) bytes += entry.size;
    host::Printf(stdout, "wrote %s: %zu entries%s, %llu bytes of data\n", ShownText(arguments.output).c_str(), written.size(),
                arguments.verificationList ? " with the verification list" : "",
                static_cast<unsigned long long>(bytes));
  }
  return kExitOk;
}
