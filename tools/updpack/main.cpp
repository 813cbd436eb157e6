// updpack: the publisher's tool for updater files.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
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

// The help's footer: the forms a drop takes, then the exit statuses.
std::string HelpFooter() {
  return Say("Folders alone, as Explorer passes folders dropped onto the tool:\n"
             "  updpack FOLDER    pack FOLDER into FOLDER_update.exe beside it, as create does\n"
             "  updpack OLD NEW   the update from one release to the next, as create --base does; the base is the\n"
             "                    older by the folder names when both read as versions (1.00 < 1.01 < 1.10, v2 < v10),\n"
             "                    else the one whose newest file is older; when the two disagree, nothing is written\n"
             "  updpack A B C...  one update for players on any of the older releases, to the newest, ordered as above\n"
             "Settings: {1} beside the release folders (excludes, output name); updpack init writes an example.\n",
             settings::kFileName) +
         Tr(kExitStatuses);
}

// CLI11's own words in the help, by the key its formatter looks them up by.
const std::pair<const char*, const char*> kHelpWords[] = {
    {"Usage", N_("Usage")},           {"OPTIONS", N_("OPTIONS")},   {"SUBCOMMAND", N_("SUBCOMMAND")},
    {"Positionals", N_("Positionals")}, {"REQUIRED", N_("REQUIRED")}, {"TEXT", N_("TEXT")},
};

// CLI11's formatter pads the column of option names by bytes; a translated
// word in it (TEXT, REQUIRED) takes two columns a character, so the column
// is padded by display width here, the rest laid out as CLI11 does.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() {
    for (const auto& [key, word] : kHelpWords) label(key, Tr(word));
  }

  std::string make_option(const CLI::Option* option, bool positional) const override {
    std::string name = "  " + make_option_name(option, positional) + make_option_opts(option);
    std::string indent(get_column_width(), ' ');
    std::string line = PadToWidth(name, get_column_width());
    std::string description = make_option_desc(option);
    // Nothing padded: the name fills the column, and the description starts below it.
    if (!description.empty() && line == name) line += "\n" + indent;
    for (char c : description) {
      line += c;
      if (c == '\n') line += indent;
    }
    return line + "\n";
  }
};

// Puts command's options, the help flag it was born with included, under
// the translated heading.
void NameOptionsGroup(CLI::App* command) {
  command->option_defaults()->group(Tr("Options"));
  command->get_help_ptr()->group(Tr("Options"));
}

// CLI11's own words for the refusals a person meets most, a missing
// argument and an option without its value, in the user's language; any
// other stays as CLI11 says it.
std::string CliErrorText(const CLI::Error& error) {
  std::string text = error.what();
  const std::string required = " is required";
  if (error.get_name() == "RequiredError" && text.size() > required.size() &&
      text.compare(text.size() - required.size(), required.size(), required) == 0) {
    return Say("{1} is required", text.substr(0, text.size() - required.size()));
  }
  const std::string missing = ": 1 required ";
  size_t at = text.find(missing);
  if (error.get_name() == "ArgumentMismatch" && at != std::string::npos && text.size() > 8 &&
      text.compare(text.size() - 8, 8, " missing") == 0) {
    // The type is one of the help's own words (TEXT), translated there.
    std::string type = text.substr(at + missing.size(), text.size() - 8 - at - missing.size());
    return Say("{1}: 1 required {2} missing", text.substr(0, at), Tr(type.c_str()));
  }
  return text;
}

// One line for a command line CLI11 refused: what was wrong, and where the
// help for it is. An unknown option is named as such, whatever CLI11 found
// missing first.
std::string UsageLine(const CLI::App& app, const CLI::Error& error) {
  std::vector<CLI::App*> chosen = app.get_subcommands();
  std::string command = chosen.empty() ? "" : chosen.back()->get_name();
  std::string line = CliErrorText(error);
  std::vector<std::string> extras = app.remaining(true);
  if (!extras.empty() && extras[0].size() > 1 && extras[0][0] == '-') {
    line = Say("{1}: not an option of {2}", extras[0], command.empty() ? "updpack" : command);
  } else if (!extras.empty()) {
    line = Say("{1}: an argument too many", extras[0]);
  } else if (error.get_name() == "RequiredError" && command.empty()) {
    line = Tr("nothing to do: give a subcommand, or drop a folder (or two: the old and the new release)");
  }
  return (command.empty() ? "" : command + ": ") +
         Say("{1}; see {2} --help", line, command.empty() ? "updpack" : "updpack " + command);
}

// The stub's SHA-256, or why it cannot be read.
std::string StubDigest(const std::string& path) {
  std::string problem;
  base::Descriptor fd(host::OpenRegularFile(path, &problem));
  if (fd.get() < 0) return Say("unreadable: {1}", problem);
  try {
    return Sha256OfDescriptor(fd.get());
  } catch (const std::exception& error) {
    return Say("unreadable: {1}", error.what());
  }
}

// The version, and the stub that create would use without --stub: which
// updater image a publisher's files go out with.
std::string VersionText() {
  std::string text = "updpack " UPDPACK_VERSION "\n";
  StubSearch stub = FindStub();
  if (stub.found.empty()) return text + Say("stub: none found at {1}", stub.places);
  return text + Say("stub: {1}\nstub sha256: {2}", stub.found, StubDigest(stub.found));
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
  CLI::App app{Tr("updpack: build, check and open updater files (updater.exe with its package)")};
  // Subcommands share the formatter and take their option defaults from here.
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", Tr("Print this help message and exit"));
  NameOptionsGroup(&app);
  app.set_version_flag("--version", VersionText, Tr("Print the version and the default stub with its SHA-256"));
  // For the help alone: ToolMain has taken --lang out before CLI11 reads
  // the command line.
  app.add_option("--lang")
      ->type_name("ja|en")
      ->description(Tr("The language of the messages, anywhere on the command line (default: the user's: "
                       "LC_ALL, LC_MESSAGES or LANG on Linux, the display language on Windows)"));
  app.require_subcommand(1);
  app.footer(HelpFooter());
  std::vector<std::pair<CLI::App*, Handler>> handlers;
  for (const Subcommand& subcommand : Subcommands()) {
    CLI::App* command = app.add_subcommand(subcommand.name, Tr(subcommand.help));
    command->group(Tr("Subcommands"));
    NameOptionsGroup(command);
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
  // A JSON run is English throughout, whatever was asked.
  std::vector<std::string> rest = arguments;
  LanguageOption language = TakeLanguageOption(&rest);
  Language chosen = language.given && !language.bad ? language.language : host::UserLanguage();
  host::UseLanguage(AsksForJson(rest) ? Language::English : chosen);
  int status = kExitUsage;
  if (language.bad) {
    Complain("", Say("--lang {1}: give ja or en", language.value));
  } else {
    status = Dispatch(rest);
  }
  // Started from Explorer (a drop, a double click, a shortcut), the console
  // would close before the result, the refusal or the help is read.
  host::HoldConsoleIfOwn();
  return status;
}
