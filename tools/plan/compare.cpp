// The new release against each old one: by content, as Windows finds paths
// (whatever their letter case), and what the old ones hold that it lacks.
#include "records/uninstall_list.h"
#include "tools/messages/messages.h"
#include "tools/plan/steps.h"

namespace plan {

namespace {

using names::Folded;

}  // namespace

// Looks path up by its folded spelling. The values of folded are iterators into tree, so the facts
// returned point into tree.
const host::FileFacts* OldRelease::Find(const std::string& path) const {
  auto found = folded.find(Folded(path));
  return found == folded.end() ? nullptr : &found->second->second;
}

// Returns the path as this old release spells it, so content is read from the file that actually
// exists there; a path the release lacks comes back as given.
std::string OldRelease::Spelling(const std::string& path) const {
  auto found = folded.find(Folded(path));
  return found == folded.end() ? path : found->second->first;
}

// Checks each prefix that ends before a '/': for "a/b/c.txt" it checks "a", then "a/b", and
// returns the first that is absent or not a folder. Returns "" when all are folders or the path
// has no '/'.
std::string OldRelease::MissingFolder(const std::string& path) const {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const host::FileFacts* node = Find(path.substr(0, slash));
    if (node == nullptr || node->kind != host::Kind::Folder) return path.substr(0, slash);
  }
  return "";
}

// Sorts the candidate, for each old release, into new to it, changed from it or the same in it. A
// refusal in any release drops the candidate from the plan.
void Compare(const Candidate& c, Deciding& deciding) {
  std::vector<std::string> newTo, changedFrom, sameIn;
  bool refused = false;
  for (size_t i = 0; i < deciding.bases.size(); ++i) {
    OldRelease& base = deciding.bases[i];
    const host::FileFacts* old = base.Find(c.relative);
    if (old == nullptr) {
      // When the file's folder is absent in that release, or is a file there, the file is
      // collected per prefix and release for RefuseMissingFolders and is not packed.
      std::string missing = base.MissingFolder(c.relative);
      if (!missing.empty()) deciding.missingFolders[{missing, i}].push_back(c.relative);
      refused = refused || !missing.empty();
      newTo.push_back(base.label);
    } else if (old->kind == host::Kind::Folder) {
      deciding.Problem(c.shown,
                       deciding.bases.size() == 1
                           ? Tr("a folder in the old release: the updater cannot put a file in place of a folder")
                           : Say("a folder in {1}: the updater cannot put a file in place of a folder", base.folder));
      refused = true;
    } else if (old->kind != host::Kind::File) {
      refused = true;  // said when that release is walked
    } else if (old->size == c.facts.size &&
               SameContent(Below(base.folder, base.Spelling(c.relative)), c.shown, c.facts.size)) {
      sameIn.push_back(base.label);
    } else {
      // These counts feed the warning in WalkReleases about changed files that are older than the
      // base's.
      ++base.changes;
      if (c.facts.modified < old->modified) ++base.older;
      changedFrom.push_back(base.label);
    }
  }
  // A file that is the same in every release needs no update.
  if (refused || (newTo.empty() && changedFrom.empty())) return;
  // Changed if it differs from any release, otherwise New. With bases A and B, a file absent from
  // A and different in B gives Changed, needed by "A, B".
  Decision decision{changedFrom.empty() ? Change::New : Change::Changed, c.relative};
  // The per-release lists are kept only when there is more than one release to tell apart.
  if (deciding.bases.size() > 1) {
    decision.newTo = newTo;
    decision.changedFrom = changedFrom;
    decision.sameIn = sameIn;
  }
  std::vector<std::string> needing = newTo;
  needing.insert(needing.end(), changedFrom.begin(), changedFrom.end());
  deciding.needs[c.relative] = Joined(needing);
  deciding.plan.decisions.push_back(decision);
  deciding.packed.push_back(c);
}

// Collects, by folded path, the files of any old release that the new release lacks as a file. So
// "Data/x" in one release and "data/x" in another count once, under the first spelling seen.
void DecideRemoved(Deciding& deciding, const std::map<std::string, const host::FileFacts*>& release) {
  Plan& plan = deciding.plan;
  std::map<std::string, std::pair<std::string, std::vector<std::string>>> removed;  // folded -> path, bases
  for (const OldRelease& base : deciding.bases) {
    for (const auto& item : base.tree) {
      const std::string& path = item.first;
      // Unusual both reports links and other kinds and skips them; folders are not counted as
      // removals.
      if (Unusual(Below(base.folder, path), item.second, deciding) || item.second.kind != host::Kind::File) continue;
      auto now = release.find(Folded(path));
      // A folder now at that path does not count as keeping the file, and the uninstall list at
      // the root is never a removal.
      if ((now != release.end() && now->second->kind == host::Kind::File) ||
          (path.find('/') == std::string::npos && Folded(path) == kUninstallListName)) {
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
    // With one release, the path is shown under that release's folder; with several, the warning
    // names which releases held it.
    if (deciding.bases.size() == 1) {
      plan.decisions.push_back({Change::Removed, path});
      plan.warnings.push_back(Say("warning: {1}: not in the new release: the updater cannot delete files, so it "
                                  "stays on players' machines",
                                  Below(deciding.bases[0].folder, path)));
      continue;
    }
    plan.decisions.push_back({Change::Removed, path, {}, {}, {}, in});
    plan.warnings.push_back(Say("warning: {1}: in {2} but not in the new release: the updater cannot delete files, "
                                "so it stays on players' machines",
                                path, Joined(in)));
  }
}

}  // namespace plan
