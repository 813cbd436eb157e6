#include "tools/preview/preview.h"

#include <cstring>
#include <map>

#include "fileio/paths.h"
#include "fileio/whole_file.h"
#include "package/install.h"
#include "package/status.h"
#include "platform/shift_jis.h"
#include "records/uninstall_list.h"
#include "tools/base/descriptor.h"
#include "tools/base/printing.h"
#include "tools/messages/messages.h"
#include "tools/names/entry_names.h"
#include "tools/platform/host.h"

namespace preview {

namespace {

using names::Folded;

std::string ParentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The run's state: the steps' context.
class DryRun {
 public:
  DryRun(const std::string& folder, Report& report) : folder_(folder), report_(report) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    // The updater's install folder, in its code page, as the registry gives it.
    updaterFolder_ = host::Utf8ToShiftJis(folder_).value_or(folder_);
  }

  static uint32_t WriteStep(void* context, uint32_t, const PackageEntry& entry, const void* data) {
    return static_cast<DryRun*>(context)->Entry(entry, static_cast<const uint8_t*>(data));
  }

  static int ListStep(void* context, const char* const* written) {
    return static_cast<DryRun*>(context)->UninstallList(written);
  }

 private:
  // Whether the file at path holds exactly the entry's bytes.
  static bool SameContent(const std::string& path, const uint8_t* data, uint32_t size) {
    std::string problem;
    base::Descriptor file(host::OpenRegularFile(path, &problem));
    if (file.get() < 0) return false;
    if (size == 0) return true;
    std::vector<uint8_t> buffer(size);
    return host::ReadAt(file.get(), buffer.data(), size, 0) == static_cast<ssize_t>(size) &&
           std::memcmp(buffer.data(), data, size) == 0;
  }

  // Why the updater could not write the entry's file at path, or None;
  // *inPlace is what keeps its new file from being made beside it, where
  // the updater writes the file in place, or None where it writes beside.
  Obstacle CannotWrite(const std::string& path, const char* storedName, Obstacle* inPlace) {
    for (size_t slash = path.find('/', folder_.size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      std::string folder = path.substr(0, slash);
      host::FileFacts facts;
      if (written_.count(Folded(folder)) != 0) {
        return {Obstacle::FileWhereFolder, folder};
      }
      if (!host::FactsOfPath(folder, true, &facts)) {
        return {Obstacle::FolderMissing, folder};
      }
      if (facts.kind != host::Kind::Folder) return {Obstacle::NotAFolder, folder};
    }
    // The updater's own path, as its buffer holds it.
    char updaterPath[MAX_PATH];
    if (!JoinPath(updaterPath, sizeof updaterPath, updaterFolder_.c_str(), storedName)) return {Obstacle::PathTooLong};
    bool ours = written_.count(Folded(path)) != 0;
    host::FileFacts facts;
    // A link is what the updater replaces, never what it names.
    bool exists = !ours && host::FactsOfPath(path, false, &facts);
    if (exists && facts.kind == host::Kind::Folder) return {Obstacle::FolderInPlace};
    if (exists && facts.kind == host::Kind::Other) return {Obstacle::NotRegular, "", facts};
    std::string parent = ParentOf(path);
    *inPlace = InPlaceReason(updaterPath, parent, kNewEntryName);
    if (inPlace->kind != Obstacle::None) {
      if (!exists && !ours && !host::MayCreateIn(parent)) return {Obstacle::MayNotCreateIn, parent};
      if (!exists && !ours && !host::HasRoomForFile(parent)) return {Obstacle::NoRoom, parent};
      if (exists && facts.kind == host::Kind::Link) return {Obstacle::NotRegular, "", facts};
      if (exists && !host::MayReplaceFile(path)) return {Obstacle::MayNotWrite};
      return {};
    }
    if (!HasFreeName(parent, kNewEntryName)) return {Obstacle::NoFreeName};
    // A read-only file is made writable first, which its owner may.
    if (exists && facts.kind == host::Kind::File && facts.readOnly && !host::MayReplaceFile(path)) {
      return {Obstacle::MayNotWrite};
    }
    if (exists && !host::MayRemove(path)) return {Obstacle::MayNotReplaceIn};
    return {};
  }

  // Why the updater writes the file at updaterPath, in the host's folder
  // parent, in place and not beside it: its new file's path would not fit,
  // the folder takes no new file, or no room for one. None when beside.
  static Obstacle InPlaceReason(const char* updaterPath, const std::string& parent, const char* first) {
    if (!NewFileFits(updaterPath, first)) return {Obstacle::NewPathTooLong, first};
    if (!host::MayCreateIn(parent)) return {Obstacle::MayNotCreateIn, parent};
    if (!host::HasRoomForFile(parent)) return {Obstacle::NoRoom, parent};
    return {};
  }

  // Whether one of the family of first (the names the updater tries for a
  // new file) is free in folder, once the updater has removed what a killed
  // run left there: a regular file it may remove, and that the text named
  // (when given: the new list) does not name.
  bool HasFreeName(const std::string& folder, const char* first, const char* named = nullptr) {
    std::string name = first;
    for (int candidate = 0; candidate < kReplacementCandidates; ++candidate) {
      SetReplacementCandidate(&name[0], static_cast<uint32_t>(name.size()), candidate);
      std::string path = folder + "/" + name;
      host::FileFacts taken;
      if (written_.count(Folded(path)) != 0) continue;
      if (!host::FactsOfPath(path, false, &taken)) return true;
      bool game = named != nullptr && std::strstr(named, name.c_str()) != nullptr;
      if (taken.kind == host::Kind::File && !taken.readOnly && !game && host::MayRemove(path)) return true;
    }
    return false;
  }

  uint32_t Entry(const PackageEntry& entry, const uint8_t* data) {
    EntryAction action;
    action.name = Utf8Name(entry.name);
    action.size = entry.size;
    std::string path = TargetPath(folder_, entry.name);
    uint32_t status = kStatusSuccess;
    host::FileFacts facts;
    if ((action.obstacle = CannotWrite(path, entry.name, &action.inPlace)).kind != Obstacle::None) {
      action.action = Action::CannotBeWritten;
      status = kStatusWriteFailed;
    } else if (written_.count(Folded(path)) != 0) {
      action.action = Action::Replaces;
      action.oldSize = written_[Folded(path)];
    } else if (!host::FactsOfPath(path, true, &facts)) {
      action.action = Action::New;
    } else {
      action.oldSize = static_cast<int64_t>(facts.size);
      action.readOnly = facts.readOnly;
      bool same = facts.size == entry.size && SameContent(path, data, entry.size);
      action.action = same ? Action::SameContent : Action::Replaces;
    }
    report_.entries.push_back(action);
    if (status == kStatusSuccess) written_[Folded(path)] = entry.size;
    return status;
  }

  // Why the updater could not put the new list in place of the one at
  // path, whose facts (a link followed) are given, or None. It writes a
  // new file under a free name beside it and renames it over the list; where
  // no new file can be made, it writes the list in place.
  Obstacle CannotReplaceList(const std::string& path, const char* updaterPath, const host::FileFacts& facts,
                             const char* text) {
    host::FileFacts own;
    bool link = host::FactsOfPath(path, false, &own) && own.kind == host::Kind::Link;
    report_.listInPlace = InPlaceReason(updaterPath, folder_, kTempListName);
    if (report_.listInPlace.kind != Obstacle::None) {
      if (link) return {Obstacle::NotRegular, "", own};
      if (facts.readOnly) return {Obstacle::ListReadOnly};
      return host::MayReplaceFile(path) ? Obstacle{} : Obstacle{Obstacle::MayNotWrite};
    }
    if (!link && facts.readOnly) return {Obstacle::ListReadOnly};
    if (!HasFreeName(folder_, kTempListName, text)) return {Obstacle::ListNoFreeName};
    return host::MayRemove(path) ? Obstacle{} : Obstacle{Obstacle::MayNotReplaceIn};
  }

  // The uninstall list as the updater would leave it, by the list's own rules.
  int UninstallList(const char* const* written) {
    report_.listTouched = true;
    std::string path = folder_ + "/" + kUninstallListName;
    char updaterPath[MAX_PATH];
    if (!JoinPath(updaterPath, sizeof updaterPath, updaterFolder_.c_str(), kUninstallListName)) {
      report_.listProblem = {Obstacle::PathTooLong};
      return 0;
    }
    host::OpenFailure failure;
    base::Descriptor fd(host::OpenRegularFile(path, &failure));
    SequentialFile file;
    host::FileFacts facts;
    if (fd.get() < 0) {
      report_.listProblem = {Obstacle::ListCannotOpen, "", {}, failure};
      return 0;
    }
    if (!host::FactsOfOpen(fd.get(), &facts) || !host::OpenReaderOn(fd.get(), file)) {
      report_.listProblem = {Obstacle::ListUnreadable};
      return 0;
    }
    std::vector<char> text(kMaxListSize);
    uint32_t size = ReadList(file, text.data());
    if (size == 0) {
      report_.listProblem = {Obstacle::ListUnfit};
      return 0;
    }
    uint32_t length = size - 1;
    if (!AppendMissingNames(text.data(), &length, written)) {
      report_.listProblem = {Obstacle::ListWouldOverflow};
      return 0;
    }
    report_.listProblem = CannotReplaceList(path, updaterPath, facts, text.data());
    if (report_.listProblem.kind != Obstacle::None) return 0;
    std::string gained(text.data() + size - 1, length - (size - 1));
    for (size_t start = 0, end; (end = gained.find('\n', start)) != std::string::npos; start = end + 1) {
      report_.gained.push_back(Utf8Name(gained.substr(start, end - start)));
    }
    return 1;
  }

  std::string folder_;
  std::string updaterFolder_;
  Report& report_;
  std::map<std::string, uint32_t> written_;  // folded path -> size, of what this run has written so far
};

const InstallSteps kPreviewSteps = {kWholeEntry, DryRun::WriteStep, DryRun::ListStep};

}  // namespace

std::string TargetPath(const std::string& folder, const char* storedName) {
  std::string path = folder;
  const char* component = storedName;
  for (const char* p = storedName;; p += ShiftJisCharLength(p)) {
    if (*p != '\0' && *p != '\\' && *p != '/') continue;
    path += '/';
    path += host::HostNameOfStored(std::string(component, p));
    if (*p == '\0') return path;
    component = p + 1;
  }
}

Report Run(SequentialFile& packageFile, const Package& package, const std::string& folder) {
  Report report;
  // The loop records the written names in the package's own array, which
  // holds nothing else; a shallow copy shares it.
  Package run = package;
  DryRun state(folder, report);
  report.status = RunInstallLoop(packageFile, run, kPreviewSteps, &state);
  size_t reached = report.entries.size();
  if (report.status == kStatusMismatch || report.status == kStatusUnreadable) {
    EntryAction action;
    action.name = Utf8Name(package.entries[reached].name);
    action.size = package.entries[reached].size;
    action.action = report.status == kStatusMismatch ? Action::Mismatch : Action::Unreadable;
    report.entries.push_back(action);
  }
  if (!report.listTouched) report.stopAt = static_cast<int64_t>(report.entries.size()) - 1;
  return report;
}

}  // namespace preview
