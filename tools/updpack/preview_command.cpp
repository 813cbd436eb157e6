// updpack preview: what an updater file would do to a given folder as its
// install folder, decided with the updater's own code (its reader, its entry
// checks and stop rule, its uninstall list rule), writing nothing anywhere.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "control/game_record.h"
#include "control/messages.h"
#include "json_output.h"
#include "opened_package.h"
#include "package/install.h"
#include "package/status.h"
#include "package/verification.h"
#include "platform/block.h"
#include "tools/base/printing.h"
#include "records/uninstall_list.h"
#include "tools/base/descriptor.h"
#include "tools/base/shown_text.h"
#include "tools/facts/file_facts.h"
#include "tools/platform/host.h"

namespace {

struct ListHolder {
  VerificationList list;
  ~ListHolder() { ReleaseVerificationList(&list); }
};

// What the updater does with one entry.
struct EntryAction {
  std::string name;     // UTF-8
  std::string action;   // new, replaces, same content, cannot be written, mismatch, unreadable
  std::string detail;   // why it cannot be written
  uint32_t size = 0;    // the entry's
  int64_t oldSize = -1;  // the file it replaces, when one stands there
  bool readOnly = false;
};

struct PreviewReport {
  std::vector<EntryAction> entries;  // up to and with the one the run stops at
  int64_t stopAt = -1;
  bool listTouched = false;          // every entry written: the uninstall list is updated
  std::vector<std::string> gained;   // its new lines, UTF-8
  std::string listProblem;           // why it cannot be updated
  uint32_t status = kStatusSuccess;
  std::string caption;  // of the game the file serves, Shift_JIS
};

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

std::string Folded(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
  return text;
}

class Preview {
 public:
  Preview(OpenedPackage& opened, const std::string& folder, PreviewReport& report)
      : opened_(opened), folder_(folder), report_(report) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  }

  void Run() {
    const Package& package = opened_.package();
    ListHolder holder{LoadVerificationList(opened_.file(), package.entries, package.entryCount, package.dataAreaBase)};
    std::vector<const char*> written;
    for (uint32_t i = 0; i < package.entryCount; ++i) {
      const PackageEntry& entry = package.entries[i];
      report_.status = Entry(i, entry, holder.list);
      if (report_.status != kStatusSuccess) {
        report_.stopAt = i;
        return;
      }
      written.push_back(entry.name);
      written_[Folded(TargetPath(folder_, entry.name))] = entry.size;
    }
    written.push_back(nullptr);
    report_.listTouched = true;
    report_.status = UninstallList(written.data());
  }

 private:
  // Whether the file at path holds exactly the entry's bytes.
  bool SameContent(uint32_t index, const std::string& path, uint64_t size) {
    if (size != opened_.package().entries[index].size) return false;
    std::string problem;
    base::Descriptor file(host::OpenRegularFile(path, &problem));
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
    host::FileFacts facts;
    if (written_.count(Folded(path)) == 0 && host::FactsOfPath(path, true, &facts)) {
      if (facts.kind == host::Kind::Folder) return "a folder stands in the file's place";
      if (facts.kind == host::Kind::Other) return host::NotRegularProblem(facts);
    }
    return "";
  }

  uint32_t Entry(uint32_t index, const PackageEntry& entry, const VerificationList& list) {
    EntryAction action;
    action.name = Utf8(entry.name);
    action.size = entry.size;
    EntryCheck check = CheckEntry(opened_.file(), opened_.package(), list, entry, kReadPiece);
    FreeBlock(check.data);
    uint32_t status = StopStatus(check.outcome);
    std::string path = TargetPath(folder_, entry.name);
    if (status != kStatusSuccess) {
      action.action = status == kStatusMismatch ? "mismatch" : "unreadable";
    } else if (!(action.detail = CannotWrite(path)).empty()) {
      action.action = "cannot be written";
      status = kStatusWriteFailed;
    } else if (written_.count(Folded(path)) != 0) {
      action.action = "replaces";
      action.oldSize = written_[Folded(path)];
    } else {
      host::FileFacts facts;
      if (!host::FactsOfPath(path, true, &facts)) {
        action.action = "new";
      } else {
        action.oldSize = static_cast<int64_t>(facts.size);
        action.readOnly = facts.readOnly;
        action.action = SameContent(index, path, facts.size) ? "same content" : "replaces";
      }
    }
    report_.entries.push_back(action);
    return status;
  }

  // The uninstall list as the updater would leave it, by its own rule.
  uint32_t UninstallList(const char* const* written) {
    std::string path = folder_ + "/" + kUninstallListName;
    std::string problem;
    base::Descriptor fd(host::OpenRegularFile(path, &problem));
    SequentialFile file;
    if (fd.get() < 0 || !host::OpenReaderOn(fd.get(), file)) {
      report_.listProblem = (fd.get() < 0 ? problem : "cannot be read") + " (the updater creates none)";
      return kStatusUninstallListFailed;
    }
    std::vector<char> text(kMaxListSize);
    uint32_t size = ReadList(file, text.data());
    if (size == 0) {
      report_.listProblem = "it is empty, not ended by its one NUL byte, or larger than " +
                            std::to_string(kMaxListSize) + " bytes";
      return kStatusUninstallListFailed;
    }
    uint32_t length = size - 1;
    if (!AppendMissingNames(text.data(), &length, written)) {
      report_.listProblem = "the names would make it larger than " + std::to_string(kMaxListSize) + " bytes";
      return kStatusUninstallListFailed;
    }
    std::string gained(text.data() + size - 1, length - (size - 1));
    for (size_t start = 0, end; (end = gained.find('\n', start)) != std::string::npos; start = end + 1) {
      report_.gained.push_back(Utf8(gained.substr(start, end - start)));
    }
    return kStatusSuccess;
  }

  OpenedPackage& opened_;
  std::string folder_;
  PreviewReport& report_;
  std::map<std::string, uint32_t> written_;  // folded path -> size, of what this run has written so far
};

std::string Hex(uint32_t status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", status);
  return text;
}

std::string Sizes(const EntryAction& entry) {
  return "(" + std::to_string(entry.oldSize) + " bytes -> " + std::to_string(entry.size) + " bytes)";
}

void PrintText(const PreviewReport& report, bool opened) {
  if (opened) host::Printf(stdout, "%5s  %s %s\n", "index", PadToWidth("name", 16).c_str(), "what the updater does");
  for (size_t i = 0; i < report.entries.size(); ++i) {
    const EntryAction& entry = report.entries[i];
    std::string what = entry.action;
    if (what == "new") what += " (" + std::to_string(entry.size) + " bytes)";
    if (what == "replaces") what += " " + Sizes(entry);
    if (what == "same content") what += " (written again)";
    if (what == "cannot be written") what += ": " + entry.detail;
    if (what == "mismatch") what = "its checksum differs from the verification list";
    if (what == "unreadable") what = "its data cannot be read whole";
    if (entry.readOnly) what = "read-only (made writable first), " + what;
    host::Printf(stdout, "%5zu  %s %s\n", i, PadToWidth(base::ShownText(entry.name), 16).c_str(), what.c_str());
  }
  if (!opened) {
    host::Printf(stdout, "the updater refuses the package before writing anything\n");
  } else if (report.stopAt >= 0) {
    host::Printf(stdout, "       the run stops here with %s; %s\n", Hex(report.status).c_str(),
                 report.stopAt == 0 ? "nothing is written"
                                    : ("entries 0 to " + std::to_string(report.stopAt - 1) + " stay written").c_str());
    host::Printf(stdout, "%s: not touched, as the run stopped\n", kUninstallListName);
  } else if (!report.listProblem.empty()) {
    host::Printf(stdout, "%s: cannot be updated: %s\n", kUninstallListName, report.listProblem.c_str());
  } else {
    size_t lines = report.gained.size();
    host::Printf(stdout, "%s: gains %zu line%s\n", kUninstallListName, lines, lines == 1 ? "" : "s");
    for (const std::string& line : report.gained) host::Printf(stdout, "       + %s\n", base::ShownText(line).c_str());
  }
  int warning = 0;
  const char* message = OutcomeMessage(report.status, &warning);
  host::Printf(stdout, "exit status: %s\n", Hex(report.status).c_str());
  if (message != nullptr) {
    host::Printf(stdout, "message box: %s [%s] %s\n", base::ShownText(Utf8(report.caption)).c_str(),
                 warning ? "warning" : "information", Utf8(message).c_str());
  }
}

void PrintJson(const PreviewReport& report, const std::string& path, const std::string& folder, bool opened) {
  Json entries = Json::array();
  for (size_t i = 0; i < report.entries.size(); ++i) {
    const EntryAction& entry = report.entries[i];
    Json item = {{"index", i}, {"name", entry.name}, {"action", entry.action}, {"size", entry.size}};
    if (entry.oldSize >= 0) item["oldSize"] = entry.oldSize;
    if (entry.readOnly) item["readOnly"] = true;
    if (!entry.detail.empty()) item["problem"] = entry.detail;
    entries.push_back(item);
  }
  Json list = {{"updated", report.listTouched && report.listProblem.empty()}};
  if (report.listTouched && report.listProblem.empty()) list["gained"] = report.gained;
  if (!report.listProblem.empty()) list["problem"] = report.listProblem;
  int warning = 0;
  const char* message = OutcomeMessage(report.status, &warning);
  Json box = nullptr;
  if (message != nullptr) {
    box = {{"caption", Utf8(report.caption)}, {"icon", warning ? "warning" : "information"}, {"text", Utf8(message)}};
  }
  Json document = {{"file", path},
                   {"folder", folder},
                   {"packageRead", opened},
                   {"entries", entries},
                   {"stopsAt", report.stopAt >= 0 ? Json(report.stopAt) : Json(nullptr)},
                   {"uninstallList", list},
                   {"status", report.status},
                   {"statusName", StatusName(report.status)},
                   {"messageBox", box}};
  PrintJsonDocument(document);
}

}  // namespace

int PreviewCommand(const std::string& path, const std::string& folder, bool json) {
  host::FileFacts facts;
  if (!host::FactsOfPath(folder, true, &facts) || facts.kind != host::Kind::Folder) {
    Complain(folder, "not a folder: give the game's install folder, or a copy of it");
    return kExitUsage;
  }
  if (!json) {
    host::Printf(stdout, "preview of %s on %s: nothing is written\n", base::ShownText(path).c_str(),
                 base::ShownText(folder).c_str());
  }
  PreviewReport report;
  OpenedPackage opened;
  bool read = opened.Open(path);
  // A file whose stub cannot tell its game would show the default caption.
  facts::GameFacts served = facts::GameOf(facts::ReadHead(opened.descriptor()));
  report.caption = served.known ? served.game.caption : kGame.caption;
  if (read) {
    Preview(opened, folder, report).Run();
  } else {
    report.status = opened.package().problem == kPackageTooManyEntries ? kStatusTooManyEntries : kStatusUnreadable;
  }
  if (json) {
    PrintJson(report, path, folder, read);
  } else {
    PrintText(report, read);
  }
  return report.status == kStatusSuccess ? kExitOk : kExitFailure;
}
