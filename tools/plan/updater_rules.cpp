// What the updater could not carry out on a player's machine, refused while
// the plan is made: a new file in a folder it would have to create, a name
// its own check refuses or Windows cannot tell from another, more entries
// than it reads, and an update that installs nothing.
#include <algorithm>

#include "package/status.h"
#include "tools/base/printing.h"
#include "tools/messages/messages.h"
#include "tools/plan/steps.h"

namespace plan {

void RefuseMissingFolders(Deciding& deciding) {
  std::string status = StatusHex(kStatusWriteFailed);
  for (const auto& [where, files] : deciding.missingFolders) {
    const std::string& folder = where.first;
    const std::string& base = deciding.bases[where.second].folder;
    if (deciding.bases.size() == 1) {
      deciding.Problem(Below(deciding.Release(), folder) + "/",
                       Say("a folder the old release lacks, with new files ({1}): the updater cannot create folders, "
                           "so it would fail with {2} on every player's machine",
                           Joined(files), status));
      continue;
    }
    deciding.Problem(Below(deciding.Release(), folder) + "/",
                     Say("a folder {1} lacks, with new files ({2}): the updater cannot create folders, so it would "
                         "fail with {3} on every player's machine that has {4}",
                         base, Joined(files), status, base));
  }
}

void MakeEntries(Deciding& deciding) {
  Plan& plan = deciding.plan;
  bool withBase = deciding.WithBase();
  // The updater's own name check runs here, once, on each name as stored.
  names::CaseTwins taken;
  for (const Candidate& c : deciding.packed) {
    std::string stored;
    names::NameFault fault = names::StoredNameOf(c.relative, &stored);
    if (fault.ok()) fault = taken.Take(stored, withBase ? c.relative : c.shown);
    if (!fault.ok()) {
      deciding.Problem(c.shown, names::Describe(fault));
      continue;
    }
    packwriter::InputEntry entry{stored, c.shown, {}};
    entry.pinned = true;
    entry.decided = c.facts;
    plan.entries.push_back(entry);
  }
  // With a base the order is the names'; as given otherwise.
  if (withBase) {
    std::sort(plan.entries.begin(), plan.entries.end(),
              [](const packwriter::InputEntry& a, const packwriter::InputEntry& b) { return a.name < b.name; });
  }
  std::string tooMany = names::TooMany(withBase ? Tr("changed files") : Tr("files"), deciding.packed.size(),
                                       deciding.request.verificationList);
  if (!tooMany.empty()) {
    std::string list;
    for (const Candidate& c : deciding.packed) {
      list += (list.empty() ? "" : ", ") + (withBase ? c.relative : c.shown);
      if (deciding.bases.size() > 1) list += " (" + deciding.needs[c.relative] + ")";
    }
    plan.problems.push_back(Say("{1}; split the update or exclude files: {2}", tooMany, list));
  }
  if (deciding.packed.empty() && plan.problems.empty()) {
    plan.problems.push_back(withBase ? Say("no file differs between {1} and {2}: an updater that installs nothing is "
                                           "refused",
                                           Joined(deciding.request.bases), deciding.Release())
                                     : std::string(Tr("no file to pack: an updater that installs nothing is refused")));
  }
}

}  // namespace plan
