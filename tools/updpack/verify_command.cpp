/*
 * Opens an updater file, loads its verification list, and checks each entry as the updater would.
 * It reports each entry's outcome and where the installation would stop, as text or as one JSON
 * document. facts::Check fills each entry's outcome, and the loop turns those outcomes into
 * warnings, complaints and the first stopping status. The exit status is kExitFailure when the
 * file cannot be opened or some entry would stop the installation, and kExitOk otherwise.
 */
#include <cstdio>
#include <string>

#include "commands.h"
#include "tools/base/printing.h"
#include "tools/messages/messages.h"
#include "package/install.h"
#include "tools/platform/host.h"
#include "package/status.h"
#include "package/verification.h"
#include "json_output.h"
#include "opened_package.h"
#include "tools/facts/facts_output.h"
#include "tools/facts/file_facts.h"

namespace {

// Releases the loaded list on every path.
struct ListHolder {
  VerificationList list;
  ~ListHolder() { ReleaseVerificationList(&list); }
};

}  // namespace

int VerifyCommand(const std::string& path, bool json) {
  OpenedPackage opened;
  if (!opened.Open(path)) return kExitFailure;
  const Package& package = opened.package();
  ListHolder holder{LoadVerificationList(opened.file(), package.entries, package.entryCount, package.dataAreaBase)};
  const VerificationList& list = holder.list;
  // A null records pointer means no list was found. In that case the count is not printed, and the
  // JSON reports 0 records.
  bool listFound = list.records != nullptr;
  if (!json) {
    if (listFound) host::Write(stdout, Say("verification list: found, {1} records\n", std::to_string(list.count)));
    if (!listFound) host::Printf(stdout, "%s", Tr("verification list: none\n"));
  }
  // Unlike the lines above, this warning is given in JSON mode too.
  if (!listFound) Warn(path, Tr("no verification list was found: the updater installs every entry unchecked"));
  // The list need not name its own entry.
  const PackageEntry* listEntry = listFound ? FindVerificationListEntry(package.entries, package.entryCount) : nullptr;

  facts::FileFacts facts = facts::FactsOf(opened.descriptor(), opened.info().size, package);
  if (!json) facts::PrintCheckHeading();
  // stopAt stays -1 while no entry stops the installation. stopStatus then stays kStatusSuccess,
  // which is what the JSON status reports.
  int64_t stopAt = -1;
  uint32_t stopStatus = kStatusSuccess;
  for (uint32_t i = 0; i < package.entryCount; ++i) {
    const PackageEntry& entry = package.entries[i];
    facts::Check(opened.file(), package, list, kReadPiece, i, &facts);
    VerifyOutcome outcome = facts.entries[i].outcome;
    if (!json) facts::PrintCheckedEntry(facts, i);

    std::string subject = path + ": " + EntrySubject(i, entry.name);
    // With no list, the single warning above already covers the unchecked entries, so NotListed is
    // warned only when a list exists and the entry is not the list's own entry.
    if (outcome == NotListed && listFound && &entry != listEntry) {
      Warn(subject, Tr("not in the verification list: installed unchecked"));
    } else if (outcome == Mismatch) {
      Complain(subject, Tr("its checksum differs from the verification list"));
    } else if (outcome == Unreadable) {
      Complain(subject, Tr("its data cannot be read whole"));
    }
    // The installation stops at the first entry with a status of its own.
    uint32_t status = StopStatus(outcome);
    // Only the first non-success status is kept, but later entries are still checked and printed.
    // For example, if entry 1 is Mismatch and entry 3 is Unreadable, stopAt becomes 1 with entry
    // 1's status.
    if (stopAt < 0 && status != kStatusSuccess) {
      stopAt = i;
      stopStatus = status;
    }
  }
  if (json) {
    Json document = {{"file", path},
                     {"verificationList", {{"found", listFound}, {"records", listFound ? list.count : 0}}},
                     {"entries", facts::CheckedEntriesJson(facts)}};
    facts::AddFileFacts(document, facts);
    // Written as null, not -1, when every entry would install.
    document["stopsAt"] = stopAt >= 0 ? Json(stopAt) : Json(nullptr);
    document["status"] = stopStatus;
    document["statusName"] = StatusName(stopStatus);
    document["installsEveryEntry"] = stopAt < 0;
    PrintJsonDocument(document);
    return stopAt >= 0 ? kExitFailure : kExitOk;
  }
  facts::PrintFileFacts(facts);
  if (stopAt >= 0) {
    host::Write(stdout, Say("result: the updater would stop at entry {1} with status {2}\n", std::to_string(stopAt),
                            StatusHex(stopStatus)));
    return kExitFailure;
  }
  host::Printf(stdout, "%s", Tr("result: the updater would install every entry\n"));
  return kExitOk;
}
