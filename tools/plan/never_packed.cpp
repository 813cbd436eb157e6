// What no update packs, in any mode: the player's own uninstall list, a file
// the updater would read as its verification list, the publisher's settings.
#include "package/package_format.h"
#include "records/uninstall_list.h"
#include "tools/messages/messages.h"
#include "tools/plan/steps.h"
#include "tools/settings/settings.h"

namespace plan {

namespace {

bool AtRoot(const std::string& path) { return path.find('/') == std::string::npos; }

}  // namespace

bool NeverPacked(const Candidate& c, Deciding& deciding) {
  Plan& plan = deciding.plan;
  if (deciding.haveSettings && host::SameFile(c.facts, deciding.settings)) {
    if (!c.named) plan.notes.push_back(Say("note: {1}: the settings file in use: never packed", c.shown));
    if (c.named) deciding.Problem(c.shown, Tr("the settings file in use: never packed"));
    return true;
  }
  if (!AtRoot(c.relative)) return false;
  std::string folded = names::Folded(c.relative);
  if (folded == kUninstallListName) {
    if (c.named) {
      deciding.Problem(c.shown, Tr("an uninstall list: never packed: the updater keeps each machine's own list, and "
                                   "this copy would replace the player's"));
    } else {
      plan.notes.push_back(Say("note: {1}: never packed: the updater keeps each machine's own list, and this copy "
                               "would replace the player's",
                               c.shown));
    }
    return true;
  }
  if (folded == kVerificationListName) {
    deciding.Problem(c.shown, Say("named like the verification list {1}, which the updater reads as its list (one "
                                  "left by an earlier update can be left out with --exclude)",
                                  kVerificationListName));
    return true;
  }
  // The publisher's settings, kept with the releases, are not the game's.
  if (folded == settings::kFileName && !c.named) {
    plan.notes.push_back(Say("note: {1}: settings of updpack: never packed", c.shown));
    return true;
  }
  return false;
}

}  // namespace plan
