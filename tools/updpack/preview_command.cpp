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
#include "package/install.h"
#include "records/uninstall_list.h"
#include "tools/base/shown_text.h"
#include "tools/messages/messages.h"
#include "tools/facts/file_facts.h"
#include "tools/platform/host.h"
#include "tools/preview/preview.h"

namespace {

using preview::EntryAction;
using preview::Report;

using preview::Action;
using preview::Obstacle;

// The action as JSON names it.
const char* ActionName(Action action) {
  // Fixed names for JSON, not translated, unlike the texts Doing builds.
  switch (action) {
    case Action::New: return "new";
    case Action::Replaces: return "replaces";
    case Action::SameContent: return "same content";
    case Action::CannotBeWritten: return "cannot be written";
    case Action::Mismatch: return "mismatch";
    case Action::Unreadable: return "unreadable";
  }
  // Reached only for a value no case names.
  return "";
}

// What stands in the way, for reader.
std::string Describe(const Obstacle& obstacle, Reader reader) {
  const std::string& subject = obstacle.subject;
  // The uninstall list's size limit, used by both texts about its size.
  const std::string largest = std::to_string(kMaxListSize);
  switch (obstacle.kind) {
    // An empty text; callers test kind before describing.
    case Obstacle::None: return "";
    case Obstacle::FileWhereFolder:
      return SayFor(reader, "a file of this update stands where the folder {1} would be", subject);
    case Obstacle::FolderMissing: return SayFor(reader, "the folder {1} is missing (the updater creates none)", subject);
    case Obstacle::NotAFolder: return SayFor(reader, "{1} is not a folder", subject);
    case Obstacle::FolderInPlace: return TrFor(reader, "a folder stands in the file's place");
    // host words an irregular file from the kind held in facts.
    case Obstacle::NotRegular: return host::NotRegularProblem(obstacle.facts, reader);
    case Obstacle::MayNotWrite: return TrFor(reader, "you may not write this file");
    case Obstacle::MayNotReplaceIn: return TrFor(reader, "you may not replace this file in its folder");
    case Obstacle::MayNotCreateIn: return SayFor(reader, "you may not create files in {1}", subject);
    case Obstacle::NoRoom: return SayFor(reader, "the file system of {1} has no room for one more file", subject);
    case Obstacle::PathTooLong:
      return SayFor(reader, "its path in the install folder would not fit in {1} bytes", std::to_string(MAX_PATH));
    case Obstacle::NewPathTooLong:
      return SayFor(reader, "the path of its new file, {1}, would not fit in {2} bytes", subject,
                    std::to_string(MAX_PATH));
    case Obstacle::NoFreeName: return SayFor(reader, "every name for the new file, {1} and on, is taken", kNewEntryName);
    case Obstacle::ListCannotOpen:
      // obstacle.failure holds why the uninstall list could not be opened; host words it for
      // reader.
      return SayFor(reader, "{1} (the updater creates none)", host::Describe(obstacle.failure, reader));
    case Obstacle::ListUnreadable:
      return SayFor(reader, "{1} (the updater creates none)", TrFor(reader, "cannot be read"));
    case Obstacle::ListUnfit:
      return SayFor(reader, "it is empty, not ended by its one NUL byte, or larger than {1} bytes", largest);
    case Obstacle::ListWouldOverflow: return SayFor(reader, "the names would make it larger than {1} bytes", largest);
    case Obstacle::ListReadOnly:
      return TrFor(reader, "it is read-only, and the updater does not replace a read-only list");
    case Obstacle::ListNoFreeName:
      return SayFor(reader, "every name for the new list, {1} and on, is taken", kTempListName);
  }
  return "";
}

// What the updater does with the entry, in the reader's language.
std::string Doing(const EntryAction& entry) {
  // The action text comes first, then a note on writing in place, then the read-only prefix.
  std::string text;
  switch (entry.action) {
    case Action::New: text = Say("new ({1} bytes)", std::to_string(entry.size)); break;
    case Action::Replaces:
      text = Say("replaces ({1} bytes -> {2} bytes)", std::to_string(entry.oldSize), std::to_string(entry.size));
      break;
    case Action::SameContent: text = Tr("same content (written again)"); break;
    case Action::CannotBeWritten:
      text = Say("cannot be written: {1}", Describe(entry.obstacle, Reader::Person));
      break;
    case Action::Mismatch: text = Tr("its checksum differs from the verification list"); break;
    case Action::Unreadable: text = Tr("its data cannot be read whole"); break;
  }
  // The in-place note is added only to an entry with no obstacle of its own.
  if (entry.inPlace.kind != Obstacle::None && entry.obstacle.kind == Obstacle::None) {
    text = Say("{1}, written in place: {2}", text, Describe(entry.inPlace, Reader::Person));
  }
  // A read-only entry replacing 10 bytes with 12 reads "read-only (made writable first), replaces
  // (10 bytes -> 12 bytes)".
  return entry.readOnly ? Say("read-only (made writable first), {1}", text) : text;
}

// opened false means the package was refused: the column header and the closing kNotKnown line are
// left out, and a refusal line is printed.
void PrintText(const Report& report, const std::string& caption, bool opened) {
  if (opened) {
    host::Printf(stdout, "%s  %s %s\n", PadLeft(Tr("index"), 5).c_str(), PadToWidth(Tr("name"), 16).c_str(),
                 Tr("what the updater does"));
  }
  for (size_t i = 0; i < report.entries.size(); ++i) {
    const EntryAction& entry = report.entries[i];
    // The index is the entry's position in report.entries, right-aligned in five columns under
    // "index".
    host::Printf(stdout, "%5zu  %s %s\n", i, PadToWidth(base::ShownText(entry.name), 16).c_str(), Doing(entry).c_str());
  }
  if (!opened) {
    host::Printf(stdout, "%s\n", Tr("the updater refuses the package before writing anything"));
  } else if (report.stopAt >= 0) {
    std::string status = StatusHex(report.status);
    host::Printf(stdout, "       %s\n",
                 report.stopAt == 0 ? Say("the run stops here with {1}; nothing is written", status).c_str()
                                    : Say("the run stops here with {1}; entries 0 to {2} stay written", status,
                                          std::to_string(report.stopAt - 1))
                                          .c_str());
    // A stopped run leaves the uninstall list untouched, so no gained lines follow.
    host::Printf(stdout, "%s\n", Say("{1}: not touched, as the run stopped", kUninstallListName).c_str());
  } else if (report.listProblem.kind != Obstacle::None) {
    host::Printf(stdout, "%s\n",
                 Say("{1}: cannot be updated: {2}", kUninstallListName, Describe(report.listProblem, Reader::Person))
                     .c_str());
  } else {
    std::string lines = std::to_string(report.gained.size());
    host::Printf(stdout, "%s\n",
                 (report.gained.size() == 1 ? Say("{1}: gains {2} line", kUninstallListName, lines)
                                            : Say("{1}: gains {2} lines", kUninstallListName, lines))
                     .c_str());
    // Each gained line is shown through ShownText, indented under the list line.
    for (const std::string& line : report.gained) host::Printf(stdout, "       + %s\n", base::ShownText(line).c_str());
    if (report.listInPlace.kind != Obstacle::None) {
      host::Printf(stdout, "%s\n",
                   Say("{1}: written in place: {2}", kUninstallListName, Describe(report.listInPlace, Reader::Person))
                       .c_str());
    }
  }
  if (opened) host::Printf(stdout, "%s\n", Tr(preview::kNotKnown));
  int warning = 0;
  // Null means no message box; warning picks the icon word.
  const char* message = OutcomeMessage(report.status, &warning);
  // The exit status is printed whether or not a box follows.
  host::Write(stdout, Say("exit status: {1}\n", StatusHex(report.status)));
  if (message != nullptr) {
    // The box's own text is the updater's, shown as the player sees it.
    host::Printf(stdout, "%s\n",
                 Say("message box: {1} [{2}] {3}", base::ShownText(Utf8Name(caption)),
                     warning ? Tr("warning") : Tr("information"), Utf8Name(message))
                     .c_str());
  }
}

void PrintJson(const Report& report, const std::string& caption, const std::string& path, const std::string& folder,
               bool opened) {
  // Each item keeps its index, matching the text listing.
  Json entries = Json::array();
  for (size_t i = 0; i < report.entries.size(); ++i) {
    const EntryAction& entry = report.entries[i];
    Json item = {{"index", i}, {"name", entry.name}, {"action", ActionName(entry.action)}, {"size", entry.size}};
    // A negative oldSize is left out of the item.
    if (entry.oldSize >= 0) item["oldSize"] = entry.oldSize;
    if (entry.readOnly) item["readOnly"] = true;
    if (entry.obstacle.kind != Obstacle::None) item["problem"] = Describe(entry.obstacle, Reader::Program);
    if (entry.inPlace.kind != Obstacle::None) item["inPlace"] = Describe(entry.inPlace, Reader::Program);
    entries.push_back(item);
  }
  // True only when the run touched the list and nothing stood in its way; gained is given only
  // then.
  bool listUpdated = report.listTouched && report.listProblem.kind == Obstacle::None;
  Json list = {{"updated", listUpdated}};
  if (listUpdated) list["gained"] = report.gained;
  if (report.listProblem.kind != Obstacle::None) list["problem"] = Describe(report.listProblem, Reader::Program);
  if (report.listInPlace.kind != Obstacle::None) list["inPlace"] = Describe(report.listInPlace, Reader::Program);
  int warning = 0;
  const char* message = OutcomeMessage(report.status, &warning);
  // messageBox stays JSON null when the status has no box.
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
  // notKnown is present only for a package that was read, as in the text output.
  if (opened) document["notKnown"] = preview::kNotKnown;
  PrintJsonDocument(document);
}

}  // namespace

// Checks the folder, opens the package, previews the run or takes the refusal's status, then
// prints. kExitOk only when the status is kStatusSuccess.
int PreviewCommand(const std::string& path, const std::string& folder, bool json) {
  host::FileFacts facts;
  if (!host::FactsOfPath(folder, true, &facts) || facts.kind != host::Kind::Folder) {
    Complain(folder, Tr("not a folder: give the game's install folder, or a copy of it"));
    // A bad folder is a usage error, reported before any output.
    return kExitUsage;
  }
  if (!json) {
    host::Write(stdout,
                Say("preview of {1} on {2}: nothing is written\n", base::ShownText(path), base::ShownText(folder)));
  }
  Report report;
  OpenedPackage opened;
  // A refused package still goes on: the stub is read for the caption, and the refusal is shown as
  // the updater's status.
  bool read = opened.Open(path);
  // A file whose stub cannot tell its game would show the default caption.
  facts::GameFacts served = facts::GameOf(facts::ReadHead(opened.descriptor()));
  // An unknown game falls back to kGame's caption.
  std::string caption = served.known ? served.game.caption : kGame.caption;
  if (read) {
    report = preview::Run(opened.file(), opened.package(), folder);
  } else {
    // kPackageTooManyEntries gives its own status; every other refusal gives kStatusUnreadable.
    report.status = opened.package().problem == kPackageTooManyEntries ? kStatusTooManyEntries : kStatusUnreadable;
  }
  if (json) {
    PrintJson(report, caption, path, folder, read);
  } else {
    PrintText(report, caption, read);
  }
  return report.status == kStatusSuccess ? kExitOk : kExitFailure;
}
