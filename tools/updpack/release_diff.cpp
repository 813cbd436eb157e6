#include "release_diff.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "commands.h"
#include "printing.h"
#include "package/names.h"
#include "package/package_format.h"
#include "release_tree.h"
#include "tools/platform/host.h"

namespace {

// The updater appends to each machine's own uninstall list; the publisher's
// copy would replace the player's.
const char kUninstallListName[] = "uninst.lst";

std::string Folded(std::string name) {
  FoldAsciiCase(&name[0]);
  return name;
}

bool AtRoot(const std::string& path) { return path.find('/') == std::string::npos; }

std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    parts.push_back(path.substr(start, slash - start));
  }
  parts.push_back(path.substr(start));
  return parts;
}

// The outermost folder of path that the old release has not, or empty: the
// updater writes into existing folders only and creates none.
std::string MissingFolder(const std::string& path, const ReleaseTree& old) {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    auto node = old.find(path.substr(0, slash));
    if (node == old.end() || node->second.kind != NodeKind::Folder) return path.substr(0, slash);
  }
  return "";
}

// The stored name of a file at path: its parts in Shift_JIS joined with '\',
// or a reason why the updater could not write it. Each part is checked as
// stored, where a separator within it would split it.
std::string EntryName(const std::string& path, std::string* problem) {
  std::string joined, stored;
  for (const std::string& part : Parts(path)) {
    auto storedPart = host::Utf8ToShiftJis(part);
    if (!storedPart) {
      *problem = "the name cannot be written in Shift_JIS (code page 932)";
      return "";
    }
    std::string partProblem = StoredNameProblem(*storedPart, part);
    if (!partProblem.empty()) {
      *problem = "the name " + partProblem;
      return "";
    }
    joined += (joined.empty() ? "" : "\\") + part;
    stored += (stored.empty() ? "" : "\\") + *storedPart;
  }
  if (stored.size() > kMaxEntryName) {
    *problem = "the entry name \"" + joined + "\" is " + std::to_string(stored.size()) +
               " bytes long in Shift_JIS, at most " + std::to_string(kMaxEntryName) + " fit";
    return "";
  }
  return stored;
}

class Decider {
 public:
  Decider(const ReleaseOptions& options, ReleaseDiff& diff) : options_(options), diff_(diff) {}

  void Run() {
    ExcludeGlobs excludes(options_.excludes);
    std::vector<std::string> excludedNew, excludedOld;
    ReleaseTree release = ListTree(options_.release, excludes, &excludedNew);
    old_ = ListTree(options_.base, excludes, &excludedOld);
    for (const auto& item : release) DecideNew(item.first, item.second);
    for (const auto& item : old_) DecideOld(item.first, item.second, release);
    for (const auto& folder : missingFolders_) RefuseMissingFolder(folder.first, folder.second);
    std::set<std::string> excluded(excludedNew.begin(), excludedNew.end());
    excluded.insert(excludedOld.begin(), excludedOld.end());
    for (const std::string& path : excluded) diff_.files.push_back({ReleaseChange::Excluded, path});
    std::stable_sort(diff_.files.begin(), diff_.files.end(),
                     [](const ReleaseFile& a, const ReleaseFile& b) { return a.path < b.path; });
    MakeEntries();
  }

 private:
  std::string InNew(const std::string& path) const { return options_.release + "/" + path; }
  std::string InOld(const std::string& path) const { return options_.base + "/" + path; }
  void Problem(const std::string& subject, const std::string& text) { diff_.problems.push_back(subject + ": " + text); }

  // Links and devices are refused in either tree: following a link would
  // pack what lies outside the release, and the updater writes plain files.
  bool Unusual(const std::string& subject, NodeKind kind) {
    if (kind == NodeKind::Link) Problem(subject, "a symbolic link: refused rather than followed");
    if (kind == NodeKind::Other) Problem(subject, "not a regular file or a folder");
    return kind == NodeKind::Link || kind == NodeKind::Other;
  }

  void DecideNew(const std::string& path, const TreeNode& node) {
    if (Unusual(InNew(path), node.kind) || node.kind == NodeKind::Folder) return;
    if (AtRoot(path) && Folded(path) == kUninstallListName) {
      diff_.notes.push_back("note: " + InNew(path) +
                            ": never packed: the updater keeps each machine's own list, and this copy would "
                            "replace the player's");
      return;
    }
    if (AtRoot(path) && Folded(path) == kVerificationListName) {
      Problem(InNew(path),
              "named like the verification list fwn.hvl, which the updater reads as its list (one left by an "
              "earlier update can be left out with --exclude)");
      return;
    }
    auto old = old_.find(path);
    if (old == old_.end()) {
      std::string missing = MissingFolder(path, old_);
      if (!missing.empty()) {
        missingFolders_[missing].push_back(path);
      } else {
        Pack(ReleaseChange::New, path);
      }
      return;
    }
    if (old->second.kind == NodeKind::Folder) {
      Problem(InNew(path), "a folder in the old release: the updater cannot put a file in place of a folder");
    } else if (old->second.kind == NodeKind::File &&
               (old->second.size != node.size || !SameContent(InOld(path), InNew(path), node.size))) {
      Pack(ReleaseChange::Changed, path);
    }
  }

  void DecideOld(const std::string& path, const TreeNode& node, const ReleaseTree& release) {
    if (Unusual(InOld(path), node.kind) || node.kind != NodeKind::File) return;
    auto now = release.find(path);
    if ((now != release.end() && now->second.kind == NodeKind::File) ||
        (AtRoot(path) && Folded(path) == kUninstallListName)) {
      return;
    }
    diff_.files.push_back({ReleaseChange::Removed, path});
    diff_.notes.push_back("warning: " + InOld(path) +
                          ": not in the new release: the updater cannot delete files, so it stays on players' "
                          "machines");
  }

  void Pack(ReleaseChange change, const std::string& path) {
    diff_.files.push_back({change, path});
    packed_.push_back(path);
  }

  void RefuseMissingFolder(const std::string& folder, const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& file : files) list += (list.empty() ? "" : ", ") + file;
    Problem(InNew(folder) + "/",
            "a folder the old release lacks, with new files (" + list +
                "): the updater cannot create folders, so it would fail with 0x80000004 on every player's machine");
  }

  void MakeEntries() {
    std::map<std::string, std::string> byFolded;  // folded stored name -> path
    for (const std::string& path : packed_) {
      std::string problem;
      std::string stored = EntryName(path, &problem);
      if (!problem.empty()) {
        Problem(InNew(path), problem);
        continue;
      }
      auto earlier = byFolded.emplace(Folded(stored), path);
      if (!earlier.second) {
        Problem(InNew(path), "the same entry name as " + earlier.first->second +
                                 " once letter case is ignored, as Windows ignores it");
        continue;
      }
      diff_.entries.push_back({stored, InNew(path), {}});
    }
    std::sort(diff_.entries.begin(), diff_.entries.end(),
              [](const packwriter::InputEntry& a, const packwriter::InputEntry& b) { return a.name < b.name; });
    size_t fit = kMaxEntries - (options_.verificationList ? 1 : 0);
    if (packed_.size() > fit) {
      std::string list;
      for (const std::string& path : packed_) list += (list.empty() ? "" : ", ") + path;
      diff_.problems.push_back("too many changed files: " + std::to_string(packed_.size()) + ", at most " +
                               std::to_string(fit) +
                               (options_.verificationList ? " fit besides the verification list" : " fit") +
                               "; split the update or exclude files: " + list);
    }
    if (packed_.empty() && diff_.problems.empty()) {
      diff_.problems.push_back("no file differs between " + options_.base + " and " + options_.release +
                               ": an updater that installs nothing is refused");
    }
  }

  const ReleaseOptions& options_;
  ReleaseDiff& diff_;
  ReleaseTree old_;
  std::vector<std::string> packed_;                                 // new and changed, by path
  std::map<std::string, std::vector<std::string>> missingFolders_;  // folder -> new files in it
};

const char* Word(ReleaseChange change) {
  switch (change) {
    case ReleaseChange::New: return "new";
    case ReleaseChange::Changed: return "changed";
    case ReleaseChange::Removed: return "removed (stays on players' machines)";
    case ReleaseChange::Excluded: return "excluded";
  }
  return "";
}

}  // namespace

ReleaseDiff CompareReleases(const ReleaseOptions& options) {
  // Paths are shown as the folder, '/' and the relative path: "new/" must
  // not give "new//data".
  ReleaseOptions trimmed = options;
  for (std::string* folder : {&trimmed.base, &trimmed.release}) {
    while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  }
  ReleaseDiff diff;
  Decider(trimmed, diff).Run();
  return diff;
}

void PrintReleaseDecisions(const ReleaseDiff& diff) {
  for (const ReleaseFile& file : diff.files) host::Printf(stdout, "%-8s  %s\n", Word(file.change), file.path.c_str());
  std::fflush(stdout);
}

std::vector<packwriter::InputEntry> ReleaseEntries(const ReleaseOptions& options, bool quiet) {
  ReleaseDiff diff = CompareReleases(options);
  if (!quiet) PrintReleaseDecisions(diff);
  for (const std::string& note : diff.notes) Complain("", note);
  if (diff.problems.empty()) return diff.entries;
  for (size_t i = 0; i + 1 < diff.problems.size(); ++i) Complain("", diff.problems[i]);
  throw std::runtime_error(diff.problems.back());
}
