// The plan in its steps: walk what is given, leave out what is never packed,
// compare with the old releases, then hold it to the updater's rules.
#include "tools/plan/plan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "tools/messages/messages.h"
#include "tools/plan/steps.h"

namespace plan {

namespace {

using names::Folded;

// Lists root for the plan: what it read is kept, for the output's checks.
ReleaseTree Walk(const std::string& folder, bool recursive, const ExcludeGlobs& excludes, Deciding& deciding,
                 std::set<std::string>* excluded) {
  // Lists folder with the excludes applied. The paths it left out are gathered into excluded, and
  // each file read is recorded with its full shown path.
  std::vector<std::string> left;
  ReleaseTree tree = ListTree(folder, recursive, excludes, &left);
  excluded->insert(left.begin(), left.end());
  deciding.plan.roots.push_back(folder);
  for (const auto& item : tree) {
    if (item.second.kind == host::Kind::File) deciding.plan.read.push_back({Below(folder, item.first), item.second});
  }
  return tree;
}

void Consider(const Candidate& c, Deciding& deciding) {
  // Never-packed files stop here first. With old releases, the comparison decides; without them,
  // every file is new and keyed by its shown path.
  if (NeverPacked(c, deciding)) return;
  if (deciding.WithBase()) return Compare(c, deciding);
  deciding.plan.decisions.push_back({Change::New, c.shown});
  deciding.packed.push_back(c);
}

// Files and folders as given: the update from an empty release.
void WalkGiven(const ExcludeGlobs& excludes, Deciding& deciding) {
  Plan& plan = deciding.plan;
  for (const std::string& input : deciding.request.inputs) {
    host::FileFacts facts;
    // An input whose facts cannot be read is reported as a problem, and the other inputs still go
    // on.
    if (!host::FactsOfPath(input, false, &facts)) {
      deciding.Problem(input, Say("cannot be read: {1}", std::strerror(errno)));
      continue;
    }
    if (Unusual(input, facts, deciding)) continue;
    if (facts.kind == host::Kind::File) {
      plan.read.push_back({input, facts});
      // A file given by name stands alone: its file name serves as its relative path, and named
      // makes NeverPacked report it as a problem rather than a note.
      Consider({input, std::filesystem::u8path(input).filename().u8string(), facts, true}, deciding);
      continue;
    }
    std::set<std::string> excluded;
    // A given folder is walked one level deep; its subfolders are warned about and skipped.
    ReleaseTree tree = Walk(input, false, excludes, deciding, &excluded);
    for (const auto& item : tree) {
      if (Unusual(Below(input, item.first), item.second, deciding)) continue;
      if (item.second.kind == host::Kind::Folder) {
        plan.warnings.push_back(Say("warning: {1}: skipped: only the files directly inside a folder are packed "
                                    "(every level with --base)",
                                    Below(input, item.first)));
        continue;
      }
      Consider({Below(input, item.first), item.first, item.second, false}, deciding);
    }
    // Excluded paths come back relative to this input and are shown under it.
    for (const std::string& path : excluded) plan.decisions.push_back({Change::Excluded, Below(input, path)});
  }
}

// The new release against each old one, every level of them all.
void WalkReleases(const ExcludeGlobs& excludes, Deciding& deciding) {
  Plan& plan = deciding.plan;
  std::set<std::string> excluded;
  // The release and every base share one excluded set, so a path left out of several of them is
  // listed once.
  ReleaseTree release = Walk(deciding.Release(), true, excludes, deciding, &excluded);
  deciding.bases.resize(deciding.request.bases.size());
  for (size_t i = 0; i < deciding.bases.size(); ++i) {
    OldRelease& base = deciding.bases[i];
    base.folder = deciding.request.bases[i];
    base.tree = Walk(base.folder, true, excludes, deciding, &excluded);
    // Windows finds a path whatever the letter case: "data\x" is written
    // into the player's "Data" folder.
    for (auto item = base.tree.cbegin(); item != base.tree.cend(); ++item) base.folded.emplace(Folded(item->first), item);
  }
  std::set<std::string> labels;
  // Labels are the folders' last names. If two collide, or one is empty as for "/", every base is
  // labelled by its full folder instead: "v1/game" and "v2/game" both give "game".
  for (OldRelease& base : deciding.bases) {
    labels.insert(base.label = std::filesystem::u8path(base.folder).filename().u8string());
  }
  if (labels.size() != deciding.bases.size() || labels.count("") != 0) {
    for (OldRelease& base : deciding.bases) base.label = base.folder;
  }
  // A folded index of the new release, so that DecideRemoved treats a file whose only change is
  // letter case as still present.
  std::map<std::string, const host::FileFacts*> releaseFolded;
  for (const auto& item : release) releaseFolded.emplace(Folded(item.first), &item.second);
  for (const auto& item : release) {
    if (Unusual(Below(deciding.Release(), item.first), item.second, deciding) ||
        item.second.kind == host::Kind::Folder) {
      continue;
    }
    Consider({Below(deciding.Release(), item.first), item.first, item.second, false}, deciding);
  }
  // Runs after every candidate has been compared, since Compare fills the missingFolders that
  // RefuseMissingFolders reads.
  DecideRemoved(deciding, releaseFolded);
  RefuseMissingFolders(deciding);
  for (const std::string& path : excluded) plan.decisions.push_back({Change::Excluded, path});
  // The sort is stable, so decisions for the same path keep the order they were added in.
  std::stable_sort(plan.decisions.begin(), plan.decisions.end(),
                   [](const Decision& a, const Decision& b) { return a.path < b.path; });
  for (const OldRelease& base : deciding.bases) {
    // Warns only when more than half the changed files are older: 3 of 5 warns (6 > 5), while 2 of
    // 4 does not, nor does a base with no changes.
    if (base.older * 2 <= base.changes) continue;
    plan.warnings.push_back(Say("warning: {1}: {2} of the {3} changed files are older than in {4}: is this an update "
                                "to an earlier release? A base must be a release players have now",
                                deciding.Release(), std::to_string(base.older), std::to_string(base.changes),
                                base.folder));
  }
}

}  // namespace

// Joins with '/' whatever separator folder ends with, relying on MakePlan having trimmed the
// trailing ones.
std::string Below(const std::string& folder, const std::string& path) { return folder + "/" + path; }

// Joins items with commas and gives "" for none: {"A", "B"} gives "A, B".
std::string Joined(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : ", ") + item;
  return joined;
}

// Reports a link or any other kind as a problem and returns true so the caller skips it; files and
// folders pass silently.
bool Unusual(const std::string& subject, const host::FileFacts& facts, Deciding& deciding) {
  // Following a link would pack what lies outside the release, and the
  // updater writes plain files.
  if (facts.kind == host::Kind::Link) deciding.Problem(subject, Tr("a symbolic link: refused rather than followed"));
  if (facts.kind == host::Kind::Other) deciding.Problem(subject, Tr("not a regular file or a folder"));
  return facts.kind == host::Kind::Link || facts.kind == host::Kind::Other;
}

const char* ChangeName(Change change) {
  switch (change) {
    case Change::New: return "new";
    case Change::Changed: return "changed";
    case Change::Removed: return "removed";
    case Change::Excluded: return "excluded";
  }
  // Reached only for a value outside the four named ones.
  return "";
}

Plan MakePlan(const Request& request) {
  // Paths are shown as the folder, '/' and the relative path: "new/" must
  // not give "new//data".
  Request trimmed = request;
  // Each base and input loses its trailing '/' or '\', but a lone root character is kept.
  std::vector<std::string*> folders;
  for (std::string& base : trimmed.bases) folders.push_back(&base);
  for (std::string& input : trimmed.inputs) folders.push_back(&input);
  for (std::string* folder : folders) {
    while (folder->size() > 1 && (folder->back() == '/' || folder->back() == '\\')) folder->pop_back();
  }
  Plan plan;
  Deciding deciding{trimmed, plan};
  // Settings facts are read only when a settings file is named; NeverPacked then compares every
  // candidate against them.
  deciding.haveSettings =
      !trimmed.settingsFile.empty() && host::FactsOfPath(trimmed.settingsFile, true, &deciding.settings);
  ExcludeGlobs excludes(trimmed.excludes);
  if (deciding.WithBase()) {
    WalkReleases(excludes, deciding);
  } else {
    WalkGiven(excludes, deciding);
  }
  // Unused is asked only after every walk, when the used flags are final.
  for (const std::string& glob : excludes.Unused()) {
    plan.warnings.push_back(Say("warning: exclude \"{1}\": matches nothing, so it leaves nothing out", glob));
  }
  // Runs last, on the decisions and packed candidates gathered above.
  MakeEntries(deciding);
  return plan;
}

}  // namespace plan
