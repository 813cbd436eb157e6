// updpack preview: what an updater file would do to a given folder as its
// install folder, decided with the updater's own code (its reader, its entry
// checks and stop rule, its uninstall list rule), writing nothing anywhere.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "control/messages.h"
#include "opened_package.h"
#include "package/install.h"
#include "package/status.h"
#include "package/verification.h"
#include "platform/block.h"
#include "printing.h"
#include "records/uninstall_list.h"
#include "tools/packwriter/descriptor.h"
#include "tools/packwriter/shown_text.h"
#include "tools/platform/host.h"

namespace {

const char kUninstallListName[] = "uninst.lst";

struct ListHolder {
  VerificationList list;
  ~ListHolder() { ReleaseVerificationList(&list); }
};

std::string Hex(uint32_t status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", status);
  return text;
}

std::string Utf8(const std::string& shiftJis) {
  auto utf8 = host::ShiftJisToUtf8(shiftJis);
  return utf8 ? *utf8 : DisplayName(shiftJis.c_str());
}

// An entry's name as a path below folder: '\' is the updater's separator,
// and the name's own characters are the folder's, in UTF-8.
std::string TargetPath(const std::string& folder, const char* name) {
  std::string path = folder + "/";
  for (char c : Utf8(name)) path += c == '\\' ? '/' : c;
  return path;
}

class Preview {
 public:
  Preview(OpenedPackage& opened, const std::string& folder) : opened_(opened), folder_(folder) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  }

  // The status the updater would end with, every line said on the way.
  uint32_t Run() {
    const Package& package = opened_.package();
    ListHolder holder{LoadVerificationList(opened_.file(), package.entries, package.entryCount, package.dataAreaBase)};
    std::vector<const char*> written;
    for (uint32_t i = 0; i < package.entryCount; ++i) {
      const PackageEntry& entry = package.entries[i];
      uint32_t status = Entry(i, entry, holder.list);
      if (status != kStatusSuccess) {
        host::Printf(stdout, "       the run stops here with %s; %s\n", Hex(status).c_str(),
                     i == 0 ? "nothing is written" : ("entries 0 to " + std::to_string(i - 1) + " stay written").c_str());
        host::Printf(stdout, "%s: not touched, as the run stopped\n", kUninstallListName);
        return status;
      }
      written.push_back(entry.name);
      written_[Folded(TargetPath(folder_, entry.name))] = entry.size;
    }
    written.push_back(nullptr);
    return UninstallList(written.data());
  }

 private:
  static std::string Folded(std::string text) {
    for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
    return text;
  }

  void Line(uint32_t index, const char* name, const std::string& what) {
    host::Printf(stdout, "%5u  %s %s\n", index, PadToWidth(DisplayName(name), 16).c_str(), what.c_str());
  }

  // Whether the file at path holds exactly the entry's bytes.
  bool SameContent(uint32_t index, const std::string& path, uint64_t size) {
    if (size != opened_.package().entries[index].size) return false;
    std::string problem;
    packwriter::Descriptor file(host::OpenRegularFile(path, &problem));
    if (file.get() < 0) return false;
    bool same = true;
    uint64_t at = 0;
    std::vector<uint8_t> buffer;
    bool read = opened_.ReadEntry(index, [&](const uint8_t* data, uint32_t length) {
      buffer.resize(length);
      if (same && (host::ReadAt(file.get(), buffer.data(), length, at) != static_cast<ssize_t>(length) ||
                   std::memcmp(buffer.data(), data, length) != 0)) {
        same = false;
      }
      at += length;
    });
    return read && same;
  }

  // Why the updater could not create the file at path, or empty.
  std::string CannotWrite(const std::string& path) {
    for (size_t slash = path.find('/', folder_.size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      std::string folder = path.substr(0, slash);
      host::FileFacts facts;
      if (written_.count(Folded(folder)) != 0) return "a file of this update stands where the folder " + folder + " would be";
      if (!host::FactsOfPath(folder, true, &facts)) return "the folder " + folder + " is missing (the updater creates none)";
      if (facts.kind != host::Kind::Folder) return folder + " is not a folder";
    }
    return "";
  }

  uint32_t Entry(uint32_t index, const PackageEntry& entry, const VerificationList& list) {
    EntryCheck check = CheckEntry(opened_.file(), opened_.package(), list, entry, kReadPiece);
    FreeBlock(check.data);
    uint32_t status = StopStatus(check.outcome);
    if (status == kStatusMismatch) Line(index, entry.name, "its checksum differs from the verification list");
    if (status == kStatusUnreadable) Line(index, entry.name, "its data cannot be read whole");
    if (status != kStatusSuccess) return status;

    std::string path = TargetPath(folder_, entry.name);
    std::string cannot = CannotWrite(path);
    host::FileFacts facts;
    auto earlier = written_.find(Folded(path));
    if (cannot.empty() && earlier == written_.end() && host::FactsOfPath(path, true, &facts)) {
      if (facts.kind == host::Kind::Folder) cannot = "a folder stands in the file's place";
      if (facts.kind == host::Kind::Other) cannot = host::NotRegularProblem(facts);
    }
    if (!cannot.empty()) {
      Line(index, entry.name, "cannot be written: " + cannot);
      return kStatusWriteFailed;
    }
    std::string what;
    if (earlier != written_.end()) {
      what = "replaces what an earlier entry wrote (" + std::to_string(earlier->second) + " bytes -> " +
             std::to_string(entry.size) + " bytes)";
    } else if (!host::FactsOfPath(path, true, &facts)) {
      what = "new (" + std::to_string(entry.size) + " bytes)";
    } else {
      std::string readOnly = facts.readOnly ? "read-only (made writable first), " : "";
      what = SameContent(index, path, facts.size)
                 ? readOnly + "same content (written again)"
                 : readOnly + "replaces (" + std::to_string(facts.size) + " bytes -> " + std::to_string(entry.size) +
                       " bytes)";
    }
    Line(index, entry.name, what);
    return kStatusSuccess;
  }

  // The uninstall list as the updater would leave it, by its own rule.
  uint32_t UninstallList(const char* const* written) {
    std::string path = folder_ + "/" + kUninstallListName;
    std::string problem;
    packwriter::Descriptor fd(host::OpenRegularFile(path, &problem));
    SequentialFile file;
    if (fd.get() < 0 || !host::OpenReaderOn(fd.get(), file)) {
      host::Printf(stdout, "%s: cannot be updated: %s (the updater creates none)\n", kUninstallListName,
                   fd.get() < 0 ? problem.c_str() : "cannot be read");
      return kStatusUninstallListFailed;
    }
    std::vector<char> text(kMaxListSize);
    uint32_t size = ReadList(file, text.data());
    if (size == 0) {
      host::Printf(stdout, "%s: cannot be updated: it is empty, not ended by its one NUL byte, or larger than %u "
                           "bytes\n", kUninstallListName, kMaxListSize);
      return kStatusUninstallListFailed;
    }
    uint32_t length = size - 1;
    if (!AppendMissingNames(text.data(), &length, written)) {
      host::Printf(stdout, "%s: cannot be updated: the names would make it larger than %u bytes\n", kUninstallListName,
                   kMaxListSize);
      return kStatusUninstallListFailed;
    }
    std::string gained(text.data() + size - 1, length - (size - 1));
    int lines = 0;
    for (char c : gained) lines += c == '\n';
    host::Printf(stdout, "%s: gains %d line%s\n", kUninstallListName, lines, lines == 1 ? "" : "s");
    for (size_t start = 0, end; (end = gained.find('\n', start)) != std::string::npos; start = end + 1) {
      host::Printf(stdout, "       + %s\n", DisplayName(gained.substr(start, end - start).c_str()).c_str());
    }
    return kStatusSuccess;
  }

  OpenedPackage& opened_;
  std::string folder_;
  std::map<std::string, uint32_t> written_;  // folded path -> size, of what this run has written so far
};

}  // namespace

int PreviewCommand(const std::string& path, const std::string& folder) {
  host::FileFacts facts;
  if (!host::FactsOfPath(folder, true, &facts) || facts.kind != host::Kind::Folder) {
    Complain(folder, "not a folder: give the game's install folder, or a copy of it");
    return kExitUsage;
  }
  host::Printf(stdout, "preview of %s on %s: nothing is written\n", packwriter::ShownText(path).c_str(),
               packwriter::ShownText(folder).c_str());
  OpenedPackage opened;
  uint32_t status;
  if (opened.Open(path)) {
    host::Printf(stdout, "%5s  %s %s\n", "index", PadToWidth("name", 16).c_str(), "what the updater does");
    status = Preview(opened, folder).Run();
  } else {
    status = opened.package().problem == kPackageTooManyEntries ? kStatusTooManyEntries : kStatusUnreadable;
    host::Printf(stdout, "the updater refuses the package before writing anything\n");
  }
  int warning = 0;
  const char* message = OutcomeMessage(status, &warning);
  host::Printf(stdout, "exit status: %s\n", Hex(status).c_str());
  if (message != nullptr) {
    host::Printf(stdout, "message box: %s [%s] %s\n", Utf8(kCaption).c_str(), warning ? "warning" : "information",
                 Utf8(message).c_str());
  }
  return status == kStatusSuccess ? kExitOk : kExitFailure;
}
