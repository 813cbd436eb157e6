#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "commands.h"
#include "printing.h"
#include "progress_bar.h"
#include "package/names.h"
#include "package/package_format.h"
#include "platform/shift_jis.h"
#include "release_diff.h"
#include "stub_location.h"
#include "tools/platform/host.h"
#include "tools/packwriter/descriptor.h"
#include "tools/packwriter/package_writer.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Refuse(const std::string& message) { throw std::runtime_error(message); }

}  // namespace

// What Windows cannot create but the updater does not refuse itself (it
// refuses separators at the start, ':', control bytes, dots-only parts and
// device names): it would fail on these in the middle of an installation.
// The stored Shift_JIS bytes are checked, not the UTF-8 name: U+00A5 (YEN
// SIGN) becomes 0x5C there, a backslash. Trail bytes are parts of
// characters, never separators.
std::string StoredNameProblem(const std::string& stored, const std::string& utf8) {
  for (const char* p = stored.c_str(); *p != '\0'; p += ShiftJisCharLength(p)) {
    if (ShiftJisCharLength(p) != 1 || std::strchr("<>\"|?*\\/", *p) == nullptr) continue;
    std::string holds = std::string("holds '") + *p + "'";
    if (utf8.find(*p) == std::string::npos) holds += " once converted to Shift_JIS (code page 932)";
    return holds + (*p == '\\' || *p == '/' ? ", which Windows reads as a folder separator"
                                          : ", which Windows does not allow in file names");
  }
  if (!stored.empty() && (stored.back() == '.' || stored.back() == ' ')) {
    return "ends in a dot or a space, which Windows drops";
  }
  if (!IsSafeEntryName(stored.c_str())) {
    return "is one the updater refuses: a device name such as CON, a control character, ':' or dots alone";
  }
  return "";
}

namespace {

packwriter::InputEntry EntryFor(const fs::path& path) {
  std::string name = path.filename().u8string();
  auto stored = host::Utf8ToShiftJis(name);
  if (!stored) Refuse(path.u8string() + ": the name cannot be written in Shift_JIS (code page 932)");
  std::string problem = StoredNameProblem(*stored, name);
  if (!problem.empty()) Refuse(path.u8string() + ": the name " + problem);
  return {*stored, path.u8string(), {}};
}

// Files as given; a folder gives its regular files, sorted bytewise by name.
std::vector<packwriter::InputEntry> CollectEntries(const std::vector<std::string>& inputs) {
  std::vector<packwriter::InputEntry> entries;
  for (const std::string& input : inputs) {
    std::error_code error;
    fs::path folder = fs::u8path(input);
    fs::file_status status = fs::status(folder, error);
    if (error) Refuse(input + ": cannot be read: " + error.message());
    if (fs::is_regular_file(status)) {
      entries.push_back(EntryFor(folder));
      continue;
    }
    if (!fs::is_directory(status)) Refuse(input + ": not a regular file or a folder");
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      std::error_code kindError;
      if (it->is_regular_file(kindError)) {
        files.push_back(it->path());
      } else {
        Warn(it->path().u8string(), "skipped: only the regular files directly inside a folder are packed");
      }
    }
    if (error) Refuse(input + ": cannot list the folder: " + error.message());
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
      return a.filename().u8string() < b.filename().u8string();
    });
    for (const fs::path& file : files) entries.push_back(EntryFor(file));
  }
  return entries;
}

bool SameFile(const host::FileFacts& a, const host::FileFacts& b) {
  return a.device == b.device && a.index == b.index;
}

// The finished file is renamed over the output, which would destroy an input
// or the stub given as the output (found by device and inode, whatever the
// name), and would replace a device node such as /dev/null, a FIFO or a
// folder with a regular file. Checked before anything is written.
void CheckOutput(const std::string& output, const std::vector<packwriter::InputEntry>& entries,
                 const host::FileFacts& stub) {
  host::FileFacts existing;
  if (!host::FactsOfPath(output, true, &existing)) return;  // a new file, or one that cannot be made
  std::string problem = host::NotRegularProblem(existing);
  if (!problem.empty()) Refuse(output + ": " + problem + ": only a regular file is replaced by the output");
  if (SameFile(existing, stub)) Refuse(output + ": is the stub: writing the output would destroy it");
  for (const packwriter::InputEntry& entry : entries) {
    host::FileFacts input;
    if (host::FactsOfPath(entry.sourcePath, true, &input) && SameFile(existing, input)) {
      Refuse(output + ": is the input " + entry.sourcePath + ": writing the output would destroy it");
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

}  // namespace

int CreateCommand(const CreateArguments& arguments) {
  std::vector<packwriter::InputEntry> entries =
      arguments.base.empty()
          ? CollectEntries(arguments.inputs)
          : ReleaseEntries({arguments.base, arguments.inputs.at(0), arguments.excludes, arguments.verificationList},
                           arguments.quiet);
  host::FileFacts stubInfo;
  std::vector<uint8_t> stub = LoadStub(arguments.stub, &stubInfo);
  if (arguments.dryRun) {
    packwriter::WriteOptions checks;
    checks.verificationList = arguments.verificationList;
    checks.displayName = [](const std::string& name) { return DisplayName(name.c_str()); };
    packwriter::CheckUpdater(entries, checks);
    if (!arguments.quiet) host::Printf(stdout, "dry run: %zu files would be packed, nothing written\n", entries.size());
    return kExitOk;
  }
  CheckOutput(arguments.output, entries, stubInfo);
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
    host::Printf(stdout, "wrote %s: %zu entries%s, %llu bytes of data\n", arguments.output.c_str(), written.size(),
                arguments.verificationList ? " with the verification list" : "",
                static_cast<unsigned long long>(bytes));
  }
  return kExitOk;
}
