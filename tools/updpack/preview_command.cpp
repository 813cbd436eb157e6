// updpack preview: what an updater file would do to a given folder as its
// install folder, as tools/preview/ decides it, in text or JSON.
#include <string>

#include "commands.h"
#include "control/game_record.h"
#include "control/messages.h"
#include "json_output.h"
#include "opened_package.h"
#include "package/status.h"
#include "tools/base/printing.h"
#include "records/uninstall_list.h"
#include "tools/base/shown_text.h"
#include "tools/messages/messages.h"
#include "tools/facts/file_facts.h"
#include "tools/platform/host.h"
#include "tools/preview/preview.h"

namespace {

using preview::EntryAction;
using preview::Report;

// What the updater does with the entry, in the reader's language.
std::string Doing(const EntryAction& entry) {
  const std::string& what = entry.action;
  std::string text = what;
  if (what == "new") text = Say("new ({} bytes)", std::to_string(entry.size));
  if (what == "replaces") {
    text = Say("replaces ({} bytes -> {} bytes)", std::to_string(entry.oldSize), std::to_string(entry.size));
  }
  if (what == "same content") text = Tr("same content (written again)");
  if (what == "cannot be written") text = Say("cannot be written: {}", entry.detail);
  if (what == "mismatch") text = Tr("its checksum differs from the verification list");
  if (what == "unreadable") text = Tr("its data cannot be read whole");
  if (!entry.inPlace.empty() && entry.detail.empty()) text = Say("{}, written in place: {}", text, entry.inPlace);
  return entry.readOnly ? Say("read-only (made writable first), {}", text) : text;
}

void PrintText(const Report& report, const std::string& caption, bool opened) {
  if (opened) {
    host::Printf(stdout, "%s  %s %s\n", PadLeft(Tr("index"), 5).c_str(), PadToWidth(Tr("name"), 16).c_str(),
                 Tr("what the updater does"));
  }
  for (size_t i = 0; i < report.entries.size(); ++i) {
    const EntryAction& entry = report.entries[i];
    host::Printf(stdout, "%5zu  %s %s\n", i, PadToWidth(base::ShownText(entry.name), 16).c_str(), Doing(entry).c_str());
  }
  if (!opened) {
    host::Printf(stdout, "%s\n", Tr("the updater refuses the package before writing anything"));
  } else if (report.stopAt >= 0) {
    std::string status = StatusHex(report.status);
    host::Printf(stdout, "       %s\n",
                 report.stopAt == 0 ? Say("the run stops here with {}; nothing is written", status).c_str()
                                    : Say("the run stops here with {}; entries 0 to {} stay written", status,
                                          std::to_string(report.stopAt - 1))
                                          .c_str());
    host::Printf(stdout, "%s\n", Say("{}: not touched, as the run stopped", kUninstallListName).c_str());
  } else if (!report.listProblem.empty()) {
    host::Printf(stdout, "%s\n", Say("{}: cannot be updated: {}", kUninstallListName, report.listProblem).c_str());
  } else {
    std::string lines = std::to_string(report.gained.size());
    host::Printf(stdout, "%s\n",
                 (report.gained.size() == 1 ? Say("{}: gains {} line", kUninstallListName, lines)
                                            : Say("{}: gains {} lines", kUninstallListName, lines))
                     .c_str());
    for (const std::string& line : report.gained) host::Printf(stdout, "       + %s\n", base::ShownText(line).c_str());
    if (!report.listInPlace.empty()) {
      host::Printf(stdout, "%s\n", Say("{}: written in place: {}", kUninstallListName, report.listInPlace).c_str());
    }
  }
  if (opened) host::Printf(stdout, "%s\n", Tr(preview::kNotKnown));
  int warning = 0;
  const char* message = OutcomeMessage(report.status, &warning);
  host::Printf(stdout, Tr("exit status: %s\n"), StatusHex(report.status).c_str());
  if (message != nullptr) {
    // The box's own text is the updater's, shown as the player sees it.
    host::Printf(stdout, "%s\n",
                 Say("message box: {} [{}] {}", base::ShownText(Utf8Name(caption)),
                     warning ? Tr("warning") : Tr("information"), Utf8Name(message))
                     .c_str());
  }
}

void PrintJson(const Report& report, const std::string& caption, const std::string& path, const std::string& folder,
               bool opened) {
  Json entries = Json::array();
  for (size_t i = 0; i < report.entries.size(); ++i) {
    const EntryAction& entry = report.entries[i];
    Json item = {{"index", i}, {"name", entry.name}, {"action", entry.action}, {"size", entry.size}};
    if (entry.oldSize >= 0) item["oldSize"] = entry.oldSize;
    if (entry.readOnly) item["readOnly"] = true;
    if (!entry.detail.empty()) item["problem"] = entry.detail;
    if (!entry.inPlace.empty()) item["inPlace"] = entry.inPlace;
    entries.push_back(item);
  }
  Json list = {{"updated", report.listTouched && report.listProblem.empty()}};
  if (report.listTouched && report.listProblem.empty()) list["gained"] = report.gained;
  if (!report.listProblem.empty()) list["problem"] = report.listProblem;
  if (!report.listInPlace.empty()) list["inPlace"] = report.listInPlace;
  int warning = 0;
  const char* message = OutcomeMessage(report.status, &warning);
  Json box = nullptr;
  if (message != nullptr) {
    box = {{"caption", Utf8Name(caption)}, {"icon", warning ? "warning" : "information"}, {"text", Utf8Name(message)}};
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
  if (opened) document["notKnown"] = preview::kNotKnown;
  PrintJsonDocument(document);
}

}  // namespace

int PreviewCommand(const std::string& path, const std::string& folder, bool json) {
  host::FileFacts facts;
  if (!host::FactsOfPath(folder, true, &facts) || facts.kind != host::Kind::Folder) {
    Complain(folder, Tr("not a folder: give the game's install folder, or a copy of it"));
    return kExitUsage;
  }
  if (!json) {
    host::Printf(stdout, Tr("preview of %s on %s: nothing is written\n"), base::ShownText(path).c_str(),
                 base::ShownText(folder).c_str());
  }
  Report report;
  OpenedPackage opened;
  bool read = opened.Open(path);
  // A file whose stub cannot tell its game would show the default caption.
  facts::GameFacts served = facts::GameOf(facts::ReadHead(opened.descriptor()));
  std::string caption = served.known ? served.game.caption : kGame.caption;
  if (read) {
    report = preview::Run(opened.file(), opened.package(), folder);
  } else {
    report.status = opened.package().problem == kPackageTooManyEntries ? kStatusTooManyEntries : kStatusUnreadable;
  }
  if (json) {
    PrintJson(report, caption, path, folder, read);
  } else {
    PrintText(report, caption, read);
  }
  return report.status == kStatusSuccess ? kExitOk : kExitFailure;
}
