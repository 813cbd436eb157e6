/*
 * Builds updpack's table of subcommands. For each one, it wires the positional arguments and flags
 * into a CLI::App and returns a Handler that later calls the matching command function with the
 * parsed values. Each set-up function allocates its parsed values with make_shared, and the
 * returned lambda captures them, so the storage outlives the set-up call. CLI11 writes into that
 * storage during parsing, and the handler reads it afterwards. So set-ups run before parsing and
 * handlers only after it. AsksForJson scans the raw arguments against the same table before any
 * parsing happens.
 */
#include "subcommands.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "commands.h"
#include "records/uninstall_list.h"
#include "tools/base/shown_text.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"
#include "tools/settings/settings.h"

// Marked with N_ and translated only where it is passed through Tr, so the array itself stays
// English. It is defined outside the anonymous namespace because the header declares it extern.
const char kExitStatuses[] =
    N_("Exit status: 0 success; 1 refused, damaged, or the updater would not install every entry; "
       "2 bad command line.");

namespace {

// What list, verify and preview read: a file, and whether to say it as JSON.
struct FileReport {
  std::string path;
  bool json = false;
};

// Shared ownership lets list, verify and preview add their --json flag into this same struct. FILE
// is added first, so it is the first positional argument CLI11 fills, before preview's FOLDER.
std::shared_ptr<FileReport> AddFileReport(CLI::App* command) {
  auto report = std::make_shared<FileReport>();
  command->add_option("FILE", report->path, Tr("Updater file"))->required();
  return report;
}

// json points into the shared FileReport, so the flag sets the same bool the handler lambda later
// reads.
void AddJsonFlag(CLI::App* command, bool* json) {
  command->add_flag("--json", *json, Tr("One JSON document on standard output instead of the text"));
}

Handler SetUpList(CLI::App* list) {
  auto report = AddFileReport(list);
  AddJsonFlag(list, &report->json);
  list->footer(Tr(kExitStatuses));
  return [report] { return ListCommand(report->path, report->json); };
}

Handler SetUpVerify(CLI::App* verify) {
  auto report = AddFileReport(verify);
  AddJsonFlag(verify, &report->json);
  verify->footer(Tr("Exit status: 0 when the updater would install every entry (a missing verification list or an "
                    "unlisted entry is only a warning); 1 otherwise; 2 bad command line."));
  return [report] { return VerifyCommand(report->path, report->json); };
}

Handler SetUpExtract(CLI::App* extract) {
  auto report = AddFileReport(extract);
  auto dir = std::make_shared<std::string>();
  extract->add_option("DIR", *dir, Tr("Folder to write into (created when missing)"))->required();
  extract->footer(
      Tr("A '\\' or '/' in an entry name makes a subfolder of DIR, as the updater writes into a subfolder of the "
         "install folder; names with empty or dots-only parts are refused, and no symbolic link to a folder is "
         "followed, so nothing is written outside DIR. Each file is written as a new file and renamed into place: "
         "a link or a FIFO standing under its name is replaced, never written through. An entry whose name "
         "reaches FILE itself is refused before anything is written.") +
      std::string("\n") + Tr(kExitStatuses));
  // Both shared pointers are captured by value, and dir is dereferenced only when the handler
  // runs, after parsing has filled it.
  return [report, dir] { return ExtractCommand(report->path, *dir); };
}

Handler SetUpPreview(CLI::App* preview) {
  auto report = AddFileReport(preview);
  auto folder = std::make_shared<std::string>();
  preview->add_option("FOLDER", *folder, Tr("The game's install folder, or a copy of it"))->required();
  AddJsonFlag(preview, &report->json);
  // Say puts kUninstallListName into {1}. This footer states preview's own exit statuses, so
  // kExitStatuses is not appended here.
  preview->footer(
      Say("For each entry in order: new, replaces (both sizes), same content, read-only (made writable first), or "
          "cannot be written (the run stops there, the entries before it written); then what {1} gains or why it "
          "cannot be updated; then the exit status and the message box the player would see.\n"
          "Exit status: 0 when the updater would succeed on FOLDER; 1 otherwise; 2 bad command line.",
          kUninstallListName));
  return [report, folder] { return PreviewCommand(report->path, *folder, report->json); };
}

Handler SetUpChecksum(CLI::App* checksum) {
  auto paths = std::make_shared<std::vector<std::string>>();
  checksum->add_option("FILE", *paths, Tr("Files; - reads standard input"))->required();
  checksum->footer(Tr(kExitStatuses));
  return [paths] { return ChecksumCommand(*paths); };
}

Handler SetUpInit(CLI::App* init) {
  // Starts as settings::kFileName and the option is not required, so running init without FILE
  // writes that name in the current folder.
  auto path = std::make_shared<std::string>(settings::kFileName);
  init->add_option("FILE", *path,
                   Say("Where (default: {1} here); an existing file is never replaced", settings::kFileName));
  init->footer(Say("Put {1} beside the release folders (in the folder that holds 1.00 and 1.01, say): dropped "
                   "folders and create take their excludes and the output name from it.",
                   settings::kFileName) +
               "\n" + Tr(kExitStatuses));
  // The confirmation shows the path through base::ShownText, and the handler returns kExitOk once
  // WriteExample has returned.
  return [path] {
    settings::WriteExample(*path);
    host::Write(stdout, Say("wrote {1}: edit it, and keep it beside the release folders\n", base::ShownText(*path)));
    return kExitOk;
  };
}

}  // namespace

const std::vector<Subcommand>& Subcommands() {
  // Built once, on the first call. Row order is the order the help lists. Each row's json field
  // agrees with whether its set-up adds --json, and AsksForJson relies on that field alone.
  static const std::vector<Subcommand> table = {
      {"create", N_("Write an updater file: the stub, then a package of the inputs"), SetUpCreate, true},
      {"list", N_("List the entries of an updater file"), SetUpList, true},
      {"verify", N_("Check every entry as the updater would: Verified, NotListed, Mismatch, Unreadable"), SetUpVerify, true},
      {"extract", N_("Write each entry into a folder under its name in UTF-8"), SetUpExtract, false},
      {"preview", N_("Say what the updater would do to a folder as its install folder, writing nothing"), SetUpPreview, true},
      {"checksum", N_("Print the 8-byte package checksum of files, as 16 hex digits and the name"), SetUpChecksum, false},
      {"init", N_("Write an example settings file, commented, to edit"), SetUpInit, false},
  };
  return table;
}

bool AsksForJson(const std::vector<std::string>& arguments) {
  const Subcommand* command = nullptr;
  // Index 0, the program name, is skipped, and the scan stops at "--". The first non-empty
  // argument not starting with '-' is taken as the subcommand word, so a --json before it is
  // ignored. For example, {"updpack","verify","f.exe","--json"} finds verify at index 1; f.exe
  // falls to the else branch and matches nothing; "--json" at index 3 returns true.
  // {"updpack","extract","--json"} returns false at index 1, because extract's row has json false.
  for (size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
    if (command == nullptr && !arguments[i].empty() && arguments[i][0] != '-') {
      for (const Subcommand& subcommand : Subcommands()) {
        if (arguments[i] == subcommand.name) command = &subcommand;
      }
      if (command == nullptr || !command->json) return false;
    } else if (command != nullptr && arguments[i] == "--json") {
      return true;
    }
  }
  return false;
}
