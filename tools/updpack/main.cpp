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
#include "tools/base/printing.h"
#include "package/package_format.h"
#include "tools/base/descriptor.h"
#include "tools/base/shown_text.h"
#include "tools/platform/host.h"
#include "tools/base/sha256.h"
#include "stub_location.h"
#include "create_settings.h"
#include "tools/settings/settings.h"

namespace {

const char kExitStatuses[] =
    "Exit status: 0 success; 1 refused, damaged, or the updater would not install every entry; "
    "2 bad command line.";

const char kDropForms[] =
    "Folders alone, as Explorer passes folders dropped onto the tool:\n"
    "  updpack FOLDER    pack FOLDER into FOLDER_update.exe beside it, as create does\n"
    "  updpack OLD NEW   the update from one release to the next, as create --base does; the base is the\n"
    "                    older by the folder names when both read as versions (1.00 < 1.01 < 1.10, v2 < v10),\n"
    "                    else the one whose newest file is older; when the two disagree, nothing is written\n"
    "  updpack A B C...  one update for players on any of the older releases, to the newest, ordered so\n"
    "Settings: updpack.toml beside the release folders (excludes, output name); updpack init writes an example.\n";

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
  app.footer(kDropForms + std::string(kExitStatuses));

  CreateArguments createArguments;
  bool noVerificationList = false;
  std::string config;
  CLI::App* create = app.add_subcommand("create", "Write an updater file: the stub, then a package of the inputs");
  create->add_option("-o,--output", createArguments.output,
                     "Updater file to write (replaced only when complete; never an input, the stub or anything "
                     "but a regular file; default: output in the settings file)");
  create->add_option("--stub", createArguments.stub,
                     "Updater image, at most " + std::to_string(kPackageOffset) +
                         " bytes (default: the one installed with the tool, else the build tree's "
                         "../windows/updater.exe from the tool's folder, else updater.exe beside the tool; "
                         "--version names the one found)");
  create->add_flag("--no-verify", noVerificationList, "Leave out the verification list fwn.hvl");
  create->add_flag("-q,--quiet", createArguments.quiet, "No progress bar, no decision lines, no notes and no summary");
  create->add_flag("--dry-run", createArguments.dryRun, "Decide and report as usual, but write nothing");
  create->add_flag("--json", createArguments.json,
                   "The decisions and the entries as one JSON document on standard output instead of the text");
  create->add_option("--base", createArguments.bases,
                     "An old release folder: pack only what the one INPUT folder adds or changes, subfolders "
                     "included; repeatable, for one update from each of several releases players may have")
      ->allow_extra_args(false);
  create->add_option("--exclude", createArguments.excludes,
                     "Leave out paths matching this glob: NAME or *.log at any depth, data/x from the top, save/ "
                     "a folder and all below; '\\' or '/' between parts, letter case ignored (repeatable; replaces "
                     "the settings file's exclude)")
      ->allow_extra_args(false);
  create->add_option("--config", config,
                     "Settings file to use (default: updpack.toml in the folder that holds the one INPUT folder)");
  StubChoices& stubChoices = createArguments.stubChoices;
  game::GameOptions& gameOptions = stubChoices.game;
  create->add_option("--brand", gameOptions.brand,
                     "The publisher's name in the game's registry key Software\\BRAND\\TITLE, which names its "
                     "install folder (default: the stub's, Ormica); needs --title");
  create->add_option("--title", gameOptions.title,
                     "The game's title in that key; the caption and the mutex names follow from it "
                     "(default: the stub's, Quenlith)");
  create->add_option("--caption", gameOptions.caption,
                     "The caption of the updater's boxes (default: TITLE in corner brackets, then \" Updater ver 1.00\")");
  create->add_option("--updater-mutex", gameOptions.updaterMutex,
                     "The mutex every running updater holds (default: \"Updater for TITLE is executing.\", "
                     "the title in ASCII capitals)");
  create->add_option("--game-mutex", gameOptions.gameMutex,
                     "The mutex the game's own programs hold, which keeps the updater out "
                     "(default: \"Ferrowin for TITLE is executing.\")");
  create->add_option("--icon", stubChoices.icon,
                     "The updater's icon: an .ico file, one to many images, PNG ones too (default: the stub's)");
  VersionChoices& version = stubChoices.version;
  create->add_option("--file-version", version.fileVersion,
                     "Version information that Windows shows under Properties: the file version, such as 1.2.0.3");
  create->add_option("--product-version", version.productVersion, "The product version (default: the file version)");
  create->add_option("--product-name", version.productName, "The product name");
  create->add_option("--company", version.company, "The company name");
  create->add_option("--description", version.description, "The file description (shown in the UAC prompt too)");
  create->add_option("--copyright", version.copyright, "The copyright notice");
  create->add_flag("--elevate", stubChoices.elevate,
                   "Embed a manifest that asks for administrator rights, whatever the file's name");
  create->add_option("--sign", createArguments.sign,
                     "Signing command run on the finished file before it takes its name, {} standing for its "
                     "path (osslsigncode on Linux, signtool on Windows); the run fails when it fails or changes "
                     "the package (default: sign in the settings file)");
  create->add_option("INPUT", createArguments.inputs, "Files and folders, packed in the order given")->required();
  create->footer(
      "A folder contributes the regular files directly inside it, sorted bytewise by name; subfolders are not "
      "entered. Names are stored in Shift_JIS (code page 932), at most " +
      std::to_string(kMaxEntryName) + " bytes; at most " + std::to_string(kMaxEntries - 1) +
      " files besides the verification list. The output name should contain \"update\", \"setup\", \"install\" "
      "or \"patch\": Windows elevates an executable without a manifest only then.\n"
      "Settings (updpack.toml beside the INPUT folder, or --config): exclude, a list of globs, and output, the "
      "file to write relative to the settings file ({new}: the INPUT folder's name); an option given here "
      "replaces the file's value.\n"
      "With --base OLD, the one INPUT is the new release: its files that are new or differ from OLD by content, "
      "subfolders included, become the entries, named by their path with '\\' between the parts; with several "
      "--base, a file is packed when any of them lacks it or holds other content. A line per file says what was "
      "decided. In every mode, refused: links and special files, names Windows or the updater cannot take, fwn.hvl, "
      "an output inside a folder being read; with --base also a new file in a folder a base lacks (the updater "
      "creates no folders), more changes than fit, no change at all. uninst.lst at the top of a folder is never "
      "packed.\n" +
      std::string(kExitStatuses));

  std::string listPath;
  CLI::App* list = app.add_subcommand("list", "List the entries of an updater file");
  list->add_option("FILE", listPath, "Updater file")->required();
  bool listJson = false;
  list->add_flag("--json", listJson, "One JSON document on standard output instead of the text");
  list->footer(kExitStatuses);

  std::string verifyPath;
  CLI::App* verify =
      app.add_subcommand("verify", "Check every entry as the updater would: Verified, NotListed, Mismatch, Unreadable");
  verify->add_option("FILE", verifyPath, "Updater file")->required();
  bool verifyJson = false;
  verify->add_flag("--json", verifyJson, "One JSON document on standard output instead of the text");
  verify->footer("Exit status: 0 when the updater would install every entry (a missing verification list or an "
                 "unlisted entry is only a warning); 1 otherwise; 2 bad command line.");

  std::string extractPath, extractDir;
  CLI::App* extract = app.add_subcommand("extract", "Write each entry into a folder under its name in UTF-8");
  extract->add_option("FILE", extractPath, "Updater file")->required();
  extract->add_option("DIR", extractDir, "Folder to write into (created when missing)")->required();
  extract->footer(
      "A '\\' or '/' in an entry name makes a subfolder of DIR, as the updater writes into a subfolder of the "
      "install folder; names with empty or dots-only parts are refused, and no symbolic link to a folder is "
      "followed, so nothing is written outside DIR. Each file is written as a new file and renamed into place: "
      "a link or a FIFO standing under its name is replaced, never written through. An entry whose name reaches "
      "FILE itself is refused before anything is written.\n" +
      std::string(kExitStatuses));

  std::string previewPath, previewFolder;
  CLI::App* preview = app.add_subcommand(
      "preview", "Say what the updater would do to a folder as its install folder, writing nothing");
  preview->add_option("FILE", previewPath, "Updater file")->required();
  preview->add_option("FOLDER", previewFolder, "The game's install folder, or a copy of it")->required();
  bool previewJson = false;
  preview->add_flag("--json", previewJson, "One JSON document on standard output instead of the text");
  preview->footer(
      "For each entry in order: new, replaces (both sizes), same content, read-only (made writable first), or "
      "cannot be written (the run stops there, the entries before it written); then what uninst.lst gains or why "
      "it cannot be updated; then the exit status and the message box the player would see.\n"
      "Exit status: 0 when the updater would succeed on FOLDER; 1 otherwise; 2 bad command line.");

  std::vector<std::string> checksumPaths;
  CLI::App* checksum =
      app.add_subcommand("checksum", "Print the 8-byte package checksum of files, as 16 hex digits and the name");
  checksum->add_option("FILE", checksumPaths, "Files; - reads standard input")->required();
  checksum->footer(kExitStatuses);

  std::string initPath = settings::kFileName;
  CLI::App* init = app.add_subcommand("init", "Write an example settings file, commented, to edit");
  init->add_option("FILE", initPath, std::string("Where (default: ") + settings::kFileName +
                                         " here); an existing file is never replaced");
  init->footer(
      std::string("Put ") + settings::kFileName +
      " beside the release folders (in the folder that holds 1.00 and 1.01, say): dropped folders and create "
      "take their excludes and the output name from it.\n" +
      kExitStatuses);

  try {
    // "updpack" however it was started, so that the help reads the same everywhere.
    if (!arguments.empty()) app.name(std::filesystem::u8path(arguments[0]).stem().u8string());
    // CLI11 takes the arguments last first, without the program's name.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend() - (arguments.empty() ? 0 : 1));
    // Run bare (double-clicked, say): the help, which says what to do.
    if (reversed.empty()) reversed = {"--help"};
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    std::ostringstream out, err;
    int status = app.exit(error, out, err);
    host::Write(stdout, out.str());
    if (status != 0) Complain("", UsageLine(app, error));
    return status == 0 && arguments.size() > 1 ? kExitOk : kExitUsage;
  }
  return Run([&] {
    if (create->parsed()) {
      createArguments.verificationList = !noVerificationList;
      if (!createArguments.bases.empty() && createArguments.inputs.size() != 1) {
        Complain("create", "--base takes exactly one INPUT, the folder of the new release");
        return kExitUsage;
      }
      CompleteCreate(&createArguments, config);
      if (!createArguments.sign.empty() && createArguments.sign.find("{}") == std::string::npos) {
        Complain("create", "--sign: the command must hold {} where the file's path goes");
        return kExitUsage;
      }
      if (createArguments.output.empty()) {
        Complain("create", "no output: give -o OUT, or output in the settings file (updpack init writes one)");
        return kExitUsage;
      }
      return CreateCommand(createArguments);
    }
    if (list->parsed()) return ListCommand(listPath, listJson);
    if (verify->parsed()) return VerifyCommand(verifyPath, verifyJson);
    if (extract->parsed()) return ExtractCommand(extractPath, extractDir);
    if (preview->parsed()) return PreviewCommand(previewPath, previewFolder, previewJson);
    if (checksum->parsed()) return ChecksumCommand(checksumPaths);
    if (init->parsed()) {
      settings::WriteExample(initPath);
      host::Printf(stdout, "wrote %s: edit it, and keep it beside the release folders\n",
                   base::ShownText(initPath).c_str());
      return kExitOk;
    }
    return kExitUsage;
  });
}

}  // namespace

int ToolMain(const std::vector<std::string>& arguments) {
  int status = Dispatch(arguments);
  // Started from Explorer (a drop, a double click, a shortcut), the console
  // would close before the result, the refusal or the help is read.
  host::HoldConsoleIfOwn();
  return status;
}
