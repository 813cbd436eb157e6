/*
 * Decides which files go into an update and collects what to say about them in a ReleaseDiff.
 * CompareReleases trims trailing slashes from the folders and runs a Decider. Without bases, each
 * file given and each file directly inside a folder given is new. With bases, the new release's
 * whole tree is compared with each old one by case-folded path, size and content. Each candidate
 * passes NeverPacked, then Consider decides it and keeps packed files for MakeEntries.
 * DecideEntries prints the decisions, notes and warnings and throws on problems.
 */
#include "release_diff.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "commands.h"
#include "tools/base/printing.h"
#include "package/package_format.h"
#include "package/status.h"
#include "records/uninstall_list.h"
#include "release_tree.h"
#include "tools/base/shown_text.h"
#include "tools/messages/messages.h"
#include "tools/names/entry_names.h"
#include "tools/platform/host.h"
#include "tools/settings/settings.h"

namespace {

using names::Folded;

// A relative path with no '/' is at the top of the release, the only place where the list and
// settings names are special.
bool AtRoot(const std::string& path) { return path.find('/') == std::string::npos; }

// A file that may be packed: where it is, the path that names its entry, and
// what it was when listed.
struct Candidate {
  std::string shown;     // in messages: the folder given, '/', the relative path
  std::string relative;  // '/' between parts
  // The facts as listed, used for sizes, modification times and finding the settings file in use.
  host::FileFacts facts;
  bool named;            // given on its own rather than found in a folder
};

std::string Joined(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : ", ") + item;
  return joined;
}

// The detail of a file packed for several bases, by which of its lists
// are there: 1 the bases it is new to, 2 those it changed from, 4 those it is
// the same in. Each a whole text, so that a translation words them together.
const char* const kDetails[8] = {
    "",
    N_("(new to {})"),
    N_("(from {})"),
    N_("(new to {}; from {})"),
    "",
    N_("(new to {}; same in {})"),
    N_("(from {}; same in {})"),
    N_("(new to {}; from {}; same in {})"),
};

// One release that players may have now, looked up as Windows looks up paths.
struct OldRelease {
  std::string folder;
  std::string label;  // in decision lines: the folder's own name, when that tells the bases apart
  ReleaseTree tree;
  // Filled after the tree is listed. Paths that fold alike keep the first in the tree's order, as
  // emplace does not replace.
  std::map<std::string, ReleaseTree::const_iterator> folded;  // folded path -> its node
  size_t changes = 0, older = 0;  // changed files, and of them those older in the new release

  const host::FileFacts* Find(const std::string& path) const {
    auto found = folded.find(Folded(path));
    // Null when no path of the release folds to path.
    return found == folded.end() ? nullptr : &found->second->second;
  }
  // The release's own spelling of path.
  std::string Spelling(const std::string& path) const {
    auto found = folded.find(Folded(path));
    // A path the release lacks is returned as given.
    return found == folded.end() ? path : found->second->first;
  }
  // The outermost folder of path that the release has not, or empty: the
  // updater writes into existing folders only and creates none.
  std::string MissingFolder(const std::string& path) const {
    // Checks each prefix before a '/', outermost first: for "a/b/c.txt" it checks "a" then "a/b",
    // returning the first that is missing or not a folder.
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      const host::FileFacts* node = Find(path.substr(0, slash));
      if (node == nullptr || node->kind != host::Kind::Folder) return path.substr(0, slash);
    }
    return "";
  }
};

class Decider {
 public:
  Decider(const plan::Request& options, ReleaseDiff& diff) : options_(options), diff_(diff) {}

  void Run() {
    ExcludeGlobs excludes(options_.excludes);
    // The settings file's facts let NeverPacked recognise it by file identity, whatever its name
    // or place.
    haveSettings_ = !options_.settingsFile.empty() && host::FactsOfPath(options_.settingsFile, true, &settings_);
    if (options_.bases.empty()) {
      DecideFiles(excludes);
    } else {
      DecideRelease(excludes);
    }
    // Asked after every root is listed, so only a glob that matched nothing anywhere is reported.
    for (const std::string& glob : excludes.Unused()) {
      diff_.warnings.push_back(Say("warning: exclude \"{}\": matches nothing, so it leaves nothing out", glob));
    }
    // Entries are made after all decisions, so name clashes are checked across every packed file.
    MakeEntries();
  }

 private:
  bool WithBase() const { return !options_.bases.empty(); }
  const std::string& Release() const { return options_.inputs.at(0); }
  // Problems are collected, not thrown; DecideEntries throws the last after printing the rest.
  void Problem(const std::string& subject, const std::string& text) { diff_.problems.push_back(subject + ": " + text); }

  // Links and devices are refused wherever they stand: following a link
  // would pack what lies outside the release, and the updater writes plain
  // files.
  bool Unusual(const std::string& subject, const host::FileFacts& facts) {
    if (facts.kind == host::Kind::Link) Problem(subject, Tr("a symbolic link: refused rather than followed"));
    if (facts.kind == host::Kind::Other) Problem(subject, Tr("not a regular file or a folder"));
    return facts.kind == host::Kind::Link || facts.kind == host::Kind::Other;
  }

  std::string Below(const std::string& folder, const std::string& path) const { return folder + "/" + path; }

  void ListRoot(const std::string& folder, bool recursive, const ExcludeGlobs& excludes, ReleaseTree* tree,
                std::set<std::string>* excluded) {
    // ListTree returns the excluded paths in left; they become Excluded decision lines.
    std::vector<std::string> left;
    *tree = ListTree(folder, recursive, excludes, &left);
    excluded->insert(left.begin(), left.end());
    diff_.roots.push_back(folder);
    for (const auto& item : *tree) {
      // Every listed file, packed or not, goes into diff_.read under its root's path.
      if (item.second.kind == host::Kind::File) diff_.read.push_back({Below(folder, item.first), item.second});
    }
  }

  // Files and folders as given: the update from an empty release.
  void DecideFiles(const ExcludeGlobs& excludes) {
    for (const std::string& input : options_.inputs) {
      host::FileFacts facts;
      if (!host::FactsOfPath(input, false, &facts)) {
        // errno from the failed FactsOfPath gives the reason.
        Problem(input, Say("cannot be read: {}", std::strerror(errno)));
        continue;
      }
      if (Unusual(input, facts)) continue;
      if (facts.kind == host::Kind::File) {
        diff_.read.push_back({input, facts});
        // A named file's relative path is its file name alone, with no folder part.
        Consider({input, std::filesystem::u8path(input).filename().u8string(), facts, true});
        continue;
      }
      ReleaseTree tree;
      std::set<std::string> excluded;
      // Not recursive: subfolders appear in the tree and are skipped below with a warning.
      ListRoot(input, false, excludes, &tree, &excluded);
      for (const auto& item : tree) {
        if (Unusual(Below(input, item.first), item.second)) continue;
        if (item.second.kind == host::Kind::Folder) {
          diff_.warnings.push_back(Say("warning: {}: skipped: only the files directly inside a folder are packed "
                                       "(every level with --base)",
                                       Below(input, item.first)));
          continue;
        }
        Consider({Below(input, item.first), item.first, item.second, false});
      }
      for (const std::string& path : excluded) {
        // Excluded paths are shown under the folder as given.
        diff_.files.push_back({ReleaseChange::Excluded, Below(input, path), ""});
      }
    }
  }

  // The new release against each old one, every level of them all.
  void DecideRelease(const ExcludeGlobs& excludes) {
    ReleaseTree release;
    std::set<std::string> excluded;
    ListRoot(Release(), true, excludes, &release, &excluded);
    bases_.resize(options_.bases.size());
    for (size_t i = 0; i < bases_.size(); ++i) {
      OldRelease& base = bases_[i];
      base.folder = options_.bases[i];
      // All bases add to one set, so a path excluded in several is listed once.
      ListRoot(base.folder, true, excludes, &base.tree, &excluded);
      // Windows finds a path whatever the letter case: "data\x" is written
      // into the player's "Data" folder.
      for (auto item = base.tree.cbegin(); item != base.tree.cend(); ++item) {
        base.folded.emplace(Folded(item->first), item);
      }
    }
    std::set<std::string> labels;
    // Labels default to each base's last component: "old/1.00" and "old/1.01" give "1.00" and
    // "1.01". If two coincide, or one is empty as for "/", every label becomes the whole folder.
    for (OldRelease& base : bases_) labels.insert(base.label = std::filesystem::u8path(base.folder).filename().u8string());
    if (labels.size() != bases_.size() || labels.count("") != 0) {
      for (OldRelease& base : bases_) base.label = base.folder;
    }
    std::map<std::string, const host::FileFacts*> releaseFolded;
    // Folded lookup lets DecideRemoved treat a file whose letter case changed as still present.
    for (const auto& item : release) releaseFolded.emplace(Folded(item.first), &item.second);
    for (const auto& item : release) {
      // Folders make no decision; the recursive listing already holds the files below them.
      if (Unusual(Below(Release(), item.first), item.second) || item.second.kind == host::Kind::Folder) continue;
      Consider({Below(Release(), item.first), item.first, item.second, false});
    }
    DecideRemoved(releaseFolded);
    // Refused once per folder and base after all files are considered, so each problem lists every
    // file concerned.
    for (const auto& folder : missingFolders_) RefuseMissingFolder(folder.first.first, folder.first.second, folder.second);
    for (const std::string& path : excluded) diff_.files.push_back({ReleaseChange::Excluded, path, ""});
    // Stable, so lines with equal paths keep the order they were added in.
    std::stable_sort(diff_.files.begin(), diff_.files.end(),
                     [](const ReleaseFile& a, const ReleaseFile& b) { return a.path < b.path; });
    for (const OldRelease& base : bases_) {
      // Warns only when more than half are older: 3 of 5 warns, 2 of 4 does not.
      if (base.older * 2 <= base.changes) continue;
      diff_.warnings.push_back(Say("warning: {}: {} of the {} changed files are older than in {}: is this an update "
                                   "to an earlier release? A base must be a release players have now",
                                   Release(), std::to_string(base.older), std::to_string(base.changes), base.folder));
    }
  }

  // What is never packed, whatever the mode; true when c is one of them.
  bool NeverPacked(const Candidate& c) {
    // Named on the command line it is a problem; found in a folder it is only a note.
    if (haveSettings_ && host::SameFile(c.facts, settings_)) {
      if (!c.named) diff_.notes.push_back(Say("note: {}: the settings file in use: never packed", c.shown));
      if (c.named) Problem(c.shown, Tr("the settings file in use: never packed"));
      return true;
    }
    // The remaining checks concern names at the top of the release only.
    if (!AtRoot(c.relative)) return false;
    std::string folded = Folded(c.relative);
    if (folded == kUninstallListName) {
      if (c.named) {
        Problem(c.shown, Tr("an uninstall list: never packed: the updater keeps each machine's own list, and this "
                            "copy would replace the player's"));
      } else {
        diff_.notes.push_back(Say("note: {}: never packed: the updater keeps each machine's own list, and this copy "
                                  "would replace the player's",
                                  c.shown));
      }
      return true;
    }
    if (folded == kVerificationListName) {
      Problem(c.shown, Say("named like the verification list {}, which the updater reads as its list (one left by "
                           "an earlier update can be left out with --exclude)",
                           kVerificationListName));
      return true;
    }
    // The publisher's settings, kept with the releases, are not the game's.
    if (folded == settings::kFileName && !c.named) {
      diff_.notes.push_back(Say("note: {}: settings of updpack: never packed", c.shown));
      return true;
    }
    return false;
  }

  void Consider(const Candidate& c) {
    if (NeverPacked(c)) return;
    // Without bases every candidate is new and is shown by the path given.
    if (!WithBase()) return Pack({ReleaseChange::New, c.shown, ""}, c);
    std::vector<std::string> newTo, changedFrom, sameIn;
    bool refused = false;
    for (size_t i = 0; i < bases_.size(); ++i) {
      OldRelease& base = bases_[i];
      const host::FileFacts* old = base.Find(c.relative);
      if (old == nullptr) {
        std::string missing = base.MissingFolder(c.relative);
        // Each file that lacks a base's folder is collected under that folder and base, for
        // RefuseMissingFolder.
        if (!missing.empty()) missingFolders_[{missing, i}].push_back(c.relative);
        refused = refused || !missing.empty();
        newTo.push_back(base.label);
      } else if (old->kind == host::Kind::Folder) {
        Problem(c.shown, bases_.size() == 1
                             ? Tr("a folder in the old release: the updater cannot put a file in place of a folder")
                             : Say("a folder in {}: the updater cannot put a file in place of a folder", base.folder));
        refused = true;
      } else if (old->kind != host::Kind::File) {
        refused = true;  // said when that release is walked
      } else if (old->size == c.facts.size &&
                 SameContent(Below(base.folder, base.Spelling(c.relative)), c.shown, c.facts.size)) {
        sameIn.push_back(base.label);
      } else {
        ++base.changes;
        // Counted for the warning that a base looks newer than the release.
        if (c.facts.modified < old->modified) ++base.older;
        changedFrom.push_back(base.label);
      }
    }
    // Packed only when some base needs it; a file refused for any base, or the same in all, is
    // left out.
    if (refused || (newTo.empty() && changedFrom.empty())) return;
    // Changed when any base has a differing copy, new otherwise.
    ReleaseFile file{changedFrom.empty() ? ReleaseChange::New : ReleaseChange::Changed, c.relative, ""};
    if (bases_.size() > 1) {
      std::vector<std::string> lists;
      // Picks the kDetails text. New to one base and the same in another gives 1|4 = 5, and the
      // lists fill it in that order.
      int which = (newTo.empty() ? 0 : 1) | (changedFrom.empty() ? 0 : 2) | (sameIn.empty() ? 0 : 4);
      for (const std::vector<std::string>* list : {&newTo, &changedFrom, &sameIn}) {
        if (!list->empty()) lists.push_back(Joined(*list));
      }
      file.detail = SayList(kDetails[which], lists.data(), lists.size());
    }
    // Kept so the too-many list can show which bases need each file.
    std::vector<std::string> needing = newTo;
    needing.insert(needing.end(), changedFrom.begin(), changedFrom.end());
    needs_[c.relative] = Joined(needing);
    Pack(file, c);
  }

  // A file that a base holds and the new release does not stays on the
  // players' machines.
  void DecideRemoved(const std::map<std::string, const host::FileFacts*>& release) {
    // Keyed by folded path so one file spelled differently in two bases makes one decision, shown
    // with the first spelling met.
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> removed;  // folded -> path, bases
    for (const OldRelease& base : bases_) {
      for (const auto& item : base.tree) {
        const std::string& path = item.first;
        if (Unusual(Below(base.folder, path), item.second) || item.second.kind != host::Kind::File) continue;
        auto now = release.find(Folded(path));
        // Skipped when the new release has a file at that folded path; a root uninstall list is
        // never reported as removed.
        if ((now != release.end() && now->second->kind == host::Kind::File) ||
            (AtRoot(path) && Folded(path) == kUninstallListName)) {
          continue;
        }
        auto& entry = removed[Folded(path)];
        if (entry.first.empty()) entry.first = path;
        entry.second.push_back(base.label);
      }
    }
    for (const auto& item : removed) {
      const std::string& path = item.second.first;
      const std::vector<std::string>& in = item.second.second;
      // With one base the line carries no "(in ...)" detail.
      if (bases_.size() == 1) {
        diff_.files.push_back({ReleaseChange::Removed, path, ""});
        diff_.warnings.push_back(Say("warning: {}: not in the new release: the updater cannot delete files, so it "
                                     "stays on players' machines",
                                     Below(bases_[0].folder, path)));
        continue;
      }
      diff_.files.push_back({ReleaseChange::Removed, path, Say("(in {})", Joined(in))});
      diff_.warnings.push_back(Say("warning: {}: in {} but not in the new release: the updater cannot delete files, "
                                   "so it stays on players' machines",
                                   path, Joined(in)));
    }
  }

  void Pack(const ReleaseFile& file, const Candidate& c) {
    diff_.files.push_back(file);
    packed_.push_back(c);
  }

  void RefuseMissingFolder(const std::string& folder, size_t base, const std::vector<std::string>& files) {
    // The status the updater would exit with on failing to write the file.
    std::string status = StatusHex(kStatusWriteFailed);
    if (bases_.size() == 1) {
      // The trailing '/' marks the subject as a folder.
      Problem(Below(Release(), folder) + "/",
              Say("a folder the old release lacks, with new files ({}): the updater cannot create folders, so it "
                  "would fail with {} on every player's machine",
                  Joined(files), status));
      return;
    }
    Problem(Below(Release(), folder) + "/",
            Say("a folder {} lacks, with new files ({}): the updater cannot create folders, so it would fail with {} "
                "on every player's machine that has {}",
                bases_[base].folder, Joined(files), status, bases_[base].folder));
  }

  void MakeEntries() {
    // Collects stored names; a fault from StoredNameOf or Take refuses that one file, and the
    // others go on.
    names::CaseTwins taken;
    for (const Candidate& c : packed_) {
      std::string stored;
      names::NameFault fault = names::StoredNameOf(c.relative, &stored);
      // With bases the clash names the relative path, otherwise the path given.
      if (fault.ok()) fault = taken.Take(stored, WithBase() ? c.relative : c.shown);
      if (!fault.ok()) {
        Problem(c.shown, names::Describe(fault));
        continue;
      }
      packwriter::InputEntry entry{stored, c.shown, {}};
      entry.pinned = true;
      entry.decided = c.facts;
      diff_.entries.push_back(entry);
    }
    // With a base the order is the names'; as given otherwise.
    if (WithBase()) {
      // Sorted by stored name; without bases the order of the inputs stands.
      std::sort(diff_.entries.begin(), diff_.entries.end(),
                [](const packwriter::InputEntry& a, const packwriter::InputEntry& b) { return a.name < b.name; });
    }
    // An empty text means the count of packed files is within the limit.
    std::string tooMany =
        names::TooMany(WithBase() ? Tr("changed files") : Tr("files"), packed_.size(), options_.verificationList);
    if (!tooMany.empty()) {
      std::string list;
      for (const Candidate& c : packed_) {
        list += (list.empty() ? "" : ", ") + (WithBase() ? c.relative : c.shown);
        // With several bases each file shows the bases that need it.
        if (bases_.size() > 1) list += " (" + needs_[c.relative] + ")";
      }
      diff_.problems.push_back(Say("{}; split the update or exclude files: {}", tooMany, list));
    }
    // An empty update is reported only when nothing else failed, so it cannot hide the cause.
    if (packed_.empty() && diff_.problems.empty()) {
      diff_.problems.push_back(
          WithBase() ? Say("no file differs between {} and {}: an updater that installs nothing is refused",
                           Joined(options_.bases), Release())
                     : std::string(Tr("no file to pack: an updater that installs nothing is refused")));
    }
  }

  const plan::Request& options_;
  ReleaseDiff& diff_;
  std::vector<OldRelease> bases_;
  std::map<std::string, std::string> needs_;  // path -> the bases it is new to or changed from
  std::vector<Candidate> packed_;                                   // new and changed, as decided
  std::map<std::pair<std::string, size_t>, std::vector<std::string>> missingFolders_;  // folder, base -> new files

  host::FileFacts settings_;
  bool haveSettings_ = false;
};

// The decision line's word, in the reader's language.
const char* Word(ReleaseChange change) {
  switch (change) {
    case ReleaseChange::New: return Tr("new");
    case ReleaseChange::Changed: return Tr("changed");
    case ReleaseChange::Removed: return Tr("removed (stays on players' machines)");
    case ReleaseChange::Excluded: return Tr("excluded");
  }
  return "";
}

}  // namespace

// Fixed names for programs, not translated, unlike Word.
const char* ChangeName(ReleaseChange change) {
  switch (change) {
    case ReleaseChange::New: return "new";
    case ReleaseChange::Changed: return "changed";
    case ReleaseChange::Removed: return "removed";
    case ReleaseChange::Excluded: return "excluded";
  }
  return "";
}

ReleaseDiff CompareReleases(const plan::Request& options) {
  // Paths are shown as the folder, '/' and the relative path: "new/" must
  // not give "new//data".
  plan::Request trimmed = options;
  std::vector<std::string*> folders;
  for (std::string& base : trimmed.bases) folders.push_back(&base);
  for (std::string& input : trimmed.inputs) folders.push_back(&input);
  for (std::string* folder : folders) {
    while (folder->size() > 1 && (folder->back() == '/' || folder->back() == '\\')) folder->pop_back();
  }
  ReleaseDiff diff;
  // The Decider holds diff by reference and fills it during Run.
  Decider(trimmed, diff).Run();
  return diff;
}

ReleaseDiff DecideEntries(const plan::Request& options, bool quiet) {
  ReleaseDiff diff = CompareReleases(options);
  // quiet hides decisions and notes; warnings and problems are always printed.
  if (!quiet) {
    for (const ReleaseFile& file : diff.files) {
      // Columns, not bytes: a translated word may hold characters two columns wide.
      host::Printf(stdout, "%s  %s%s%s\n", PadToWidth(Word(file.change), 8).c_str(), base::ShownText(file.path).c_str(),
                   file.detail.empty() ? "" : "   ", file.detail.c_str());
    }
    std::fflush(stdout);
    for (const std::string& note : diff.notes) Complain("", note);
  }
  for (const std::string& warning : diff.warnings) Complain("", warning);
  if (diff.problems.empty()) return diff;
  // All problems but the last go to standard error; the last becomes the exception's message.
  for (size_t i = 0; i + 1 < diff.problems.size(); ++i) Complain("", diff.problems[i]);
  throw std::runtime_error(diff.problems.back());
}
