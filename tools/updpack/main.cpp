// updpack: the publisher's tool for updater files.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "stub_location.h"
#include "subcommands.h"
#include "tools/base/descriptor.h"
#include "tools/base/printing.h"
#include "tools/base/sha256.h"
#include "tools/messages/language.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"
#include "tools/platform/language.h"
#include "tools/settings/settings.h"

namespace {

const char kDropForms[] =
    "Folders alone, as Explorer passes folders dropped onto the tool:\n"
    "  updpack FOLDER    pack FOLDER into FOLDER_update.exe beside it, as create does\n"
    "  updpack OLD NEW   the update from one release to the next, as create --base does; the base is the\n"
    "                    older by the folder names when both read as versions (1.00 < 1.01 < 1.10, v2 < v10),\n"
    "                    else the one whose newest file is older; when the two disagree, nothing is written\n"
    "  updpack A B C...  one update for players on any of the older releases, to the newest, ordered so\n"
    "Settings: ";
const char kDropSettings[] = " beside the release folders (excludes, output name); updpack init writes an example.\n";

// One line for a command line CLI11 refused: what was wrong, and where the
// help for it is. An unknown option is named as such, whatever CLI11 found
// missing first.
std::string UsageLine(const CLI::App& app, const CLI::Error& error) {
  std::vector<CLI::App*> chosen = app.get_subcommands();
  std::string command = chosen.empty() ? "" : chosen.back()->get_name();
  std::string line = error.what();
  std::vector<std::string> extras = app.remaining(true);
  if (!extras.empty() && extras[0].size() > 1 && extras[0][0] == '-') {
    line = extras[0] + ": not an option of " + (command.empty() ? "updpack" : command);
  } else if (!extras.empty()) {
    line = extras[0] + ": an argument too many";
  } else if (error.get_name() == "RequiredError" && command.empty()) {
    line = "nothing to do: give a subcommand, or drop a folder (or two: the old and the new release)";
  }
  return (command.empty() ? "" : command + ": ") + line + "; see updpack " + (command.empty() ? "" : command + " ") +
         "--help";
}

// The version, and the stub that create would use without --stub: which
// updater image a publisher's files go out with.
std::string VersionText() {
  std::string text = "updpack " UPDPACK_VERSION "\n";
  StubSearch stub = FindStub();
  if (stub.found.empty()) return text + "stub: none found at " + stub.places;
  text += "stub: " + stub.found + "\nstub sha256: ";
  std::string problem;
  base::Descriptor fd(host::OpenRegularFile(stub.found, &problem));
  if (fd.get() < 0) return text + "unreadable: " + problem;
  try {
    return text + Sha256OfDescriptor(fd.get());
  } catch (const std::exception& error) {
    return text + "unreadable: " + error.what();
  }
}

// A command's refusals and failures arrive as exceptions; each is said here,
// once, as one line.
int Run(const std::function<int()>& command) {
  try {
    return command();
  } catch (const std::exception& error) {
    Complain("", error.what());
    return kExitFailure;
  }
}

// Parses the command line into app; false, with *status set, when that
// was all (help, the version, or a command line refused).
bool Parse(CLI::App& app, const std::vector<std::string>& arguments, int* status) {
  try {
    // "updpack" however it was started, so that the help reads the same everywhere.
    if (!arguments.empty()) app.name(std::filesystem::u8path(arguments[0]).stem().u8string());
    // CLI11 takes the arguments last first, without the program's name.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend() - (arguments.empty() ? 0 : 1));
    // Run bare (double-clicked, say): the help, which says what to do.
    if (reversed.empty()) reversed = {"--help"};
    app.parse(reversed);
    return true;
  } catch (const CLI::ParseError& error) {
    std::ostringstream out, err;
    int exit = app.exit(error, out, err);
    host::Write(stdout, out.str());
    if (exit != 0) Complain("", UsageLine(app, error));
    *status = exit == 0 && arguments.size() > 1 ? kExitOk : kExitUsage;
    return false;
  }
}

int Dispatch(const std::vector<std::string>& arguments) {
  if (IsDrop(arguments)) return Run([&] { return DropCommand({arguments.begin() + 1, arguments.end()}); });
  std::string notACommand = NotACommandLine(arguments);
  if (!notACommand.empty()) {
    Complain("", notACommand);
    return kExitUsage;
  }
  CLI::App app{"updpack: build, check and open updater files (updater.exe with its package)"};
  app.set_version_flag("--version", VersionText, "Print the version and the default stub with its SHA-256");
  app.require_subcommand(1);
  app.footer(kDropForms + std::string(settings::kFileName) + kDropSettings + kExitStatuses);
  std::vector<std::pair<CLI::App*, Handler>> handlers;
  for (const Subcommand& subcommand : Subcommands()) {
    CLI::App* command = app.add_subcommand(subcommand.name, subcommand.help);
    handlers.emplace_back(command, subcommand.setUp(command));
  }
  int status = kExitUsage;
  if (!Parse(app, arguments, &status)) return status;
  for (const auto& [command, handler] : handlers) {
    if (command->parsed()) return Run(handler);
  }
  return kExitUsage;
}

}  // namespace

int ToolMain(const std::vector<std::string>& arguments) {
  // The language first, so that every text, a refused command line's too,
  // is in it; --lang is taken out wherever it stands, a drop's folders too.
  std::vector<std::string> rest = arguments;
  LanguageOption language = TakeLanguageOption(&rest);
  host::UseLanguage(language.given && !language.bad ? language.language : host::UserLanguage());
  int status = kExitUsage;
  if (language.bad) {
    Complain("", Say("--lang {}: give ja or en", language.value));
  } else {
    status = Dispatch(rest);
  }
  // Started from Explorer (a drop, a double click, a shortcut), the console
  // would close before the result, the refusal or the help is read.
  host::HoldConsoleIfOwn();
  return status;
}
