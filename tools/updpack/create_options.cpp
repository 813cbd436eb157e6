// create's command line: its options, and the checks of what they say
// together once the settings file has filled what they left open.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "commands.h"
#include "create_options.h"
#include "package/package_format.h"
#include "records/uninstall_list.h"
#include "subcommands.h"
#include "tools/base/printing.h"
#include "tools/messages/messages.h"
#include "tools/settings/settings.h"

namespace {

// Where the output goes, from which stub, how much is said, and which files
// are read.
void AddRunOptions(CLI::App* create, CreateLine* line) {
  // The options write straight into the shared CreateLine, which RunCreate reads once parsing is
  // done.
  plan::Request& request = line->given;
  CreateRun& run = line->run;
  create->add_option("-o,--output", request.output,
                     Tr("Updater file to write (replaced only when complete; never an input, the stub or anything "
                        "but a regular file; default: output in the settings file)"));
  create->add_option("--stub", run.stub,
                     Say("Updater image, at most {1} bytes (default: the one installed with the tool, else the build "
                         "tree's ../windows/updater.exe from the tool's folder, else updater.exe beside the tool; "
                         "--version names the one found)",
                         std::to_string(kPackageOffset)));
  // RequestOf turns this into request.verificationList = !noVerificationList.
  create->add_flag("--no-verify", line->noVerificationList,
                   Say("Leave out the verification list {1}", kVerificationListName));
  create->add_flag("-q,--quiet", run.quiet, Tr("No progress bar, no decision lines, no notes and no summary"));
  create->add_flag("--dry-run", run.dryRun, Tr("Decide and report as usual, but write nothing"));
  create->add_flag("--json", run.json,
                   Tr("The decisions and the entries as one JSON document on standard output instead of the text"));
  // allow_extra_args(false) makes each --base take one value, so in "--base OLD NEW", NEW stays an
  // INPUT; several bases need the option repeated.
  create->add_option("--base", request.bases,
                     Tr("An old release folder: pack only what the one INPUT folder adds or changes, subfolders "
                        "included; repeatable, for one update from each of several releases players may have"))
      ->allow_extra_args(false);
  create->add_option("--exclude", request.excludes,
                     Tr("Leave out paths matching this glob: NAME or *.log at any depth, data/x from the top, save/ "
                        "a folder and all below; '\\' or '/' between parts, letter case ignored (repeatable; replaces "
                        "the settings file's exclude)"))
      ->allow_extra_args(false);
  // The path is kept apart from the request; RequestOf hands it to plan::SettingsFor.
  create->add_option("--config", line->config,
                     Say("Settings file to use (default: {1} in the folder that holds the one INPUT folder)",
                         settings::kFileName));
}

// The game the updater serves.
void AddGameOptions(CLI::App* create, game::GameOptions* game) {
  // These fill given.stub.game, which LoadStub's SetGame merges onto the stub's record and checks
  // there.
  create->add_option("--brand", game->brand,
                     Tr("The publisher's name in the game's registry key Software\\BRAND\\TITLE, which names its "
                        "install folder (default: the stub's, Ormica); needs --title"));
  create->add_option("--title", game->title,
                     Tr("The game's title in that key; the caption and the mutex names follow from it "
                        "(default: the stub's, Quenlith)"));
  create->add_option("--caption", game->caption,
                     Tr("The caption of the updater's boxes (default: TITLE in corner brackets, then \" Updater ver 1.00\")"));
  create->add_option("--updater-mutex", game->updaterMutex,
                     Tr("The mutex every running updater holds (default: \"Updater for TITLE is executing.\", "
                        "the title in ASCII capitals)"));
  create->add_option("--game-mutex", game->gameMutex,
                     Tr("The mutex the game's own programs hold, which keeps the updater out "
                        "(default: \"Ferrowin for TITLE is executing.\")"));
}

// The updater file as Windows shows it: icon, version information, manifest.
void AddLookOptions(CLI::App* create, StubChoices* choices) {
  // The icon and version strings are only stored here; LoadStub reads the icon and parses the
  // versions.
  create->add_option("--icon", choices->icon,
                     Tr("The updater's icon: an .ico file, one to many images, PNG ones too (default: the stub's)"));
  VersionChoices& version = choices->version;
  create->add_option("--file-version", version.fileVersion,
                     Tr("Version information that Windows shows under Properties: the file version, such as 1.2.0.3"));
  create->add_option("--product-version", version.productVersion, Tr("The product version (default: the file version)"));
  create->add_option("--product-name", version.productName, Tr("The product name"));
  create->add_option("--company", version.company, Tr("The company name"));
  create->add_option("--description", version.description, Tr("The file description (shown in the UAC prompt too)"));
  create->add_option("--copyright", version.copyright, Tr("The copyright notice"));
  create->add_flag("--elevate", choices->elevate,
                   Tr("Embed a manifest that asks for administrator rights, whatever the file's name"));
}

// A paragraph each: what a folder gives, the settings file, --base and the
// refusals, the exit statuses.
std::string CreateFooter() {
  // The entry limit shown is kMaxEntries - 1 because the verification list can take one entry.
  return Say("A folder contributes the regular files directly inside it, sorted bytewise by name; subfolders are "
             "not entered. Names are stored in Shift_JIS (code page 932), at most {1} bytes; at most {2} files besides "
             "the verification list. The output name should contain \"update\", \"setup\", \"install\" or "
             "\"patch\": Windows elevates an executable without a manifest only then.",
             std::to_string(kMaxEntryName), std::to_string(kMaxEntries - 1)) +
         "\n" +
         Say("Settings ({1} beside the INPUT folder, or --config): exclude, a list of globs, and output, the file to "
             "write relative to the settings file ({new}: the INPUT folder's name); an option given here replaces "
             "the file's value.",
             settings::kFileName) +
         "\n" +
         Say("With --base OLD, the one INPUT is the new release: its files that are new or differ from OLD by "
             "content, subfolders included, become the entries, named by their path with '\\' between the parts; "
             "with several --base, a file is packed when any of them lacks it or holds other content. A line per "
             "file says what was decided. In every mode, refused: links and special files, names Windows or the "
             "updater cannot take, {1}, an output inside a folder being read; with --base also a new file in a "
             "folder a base lacks (the updater creates no folders), more changes than fit, no change at all. {2} at "
             "the top of a folder is never packed.",
             kVerificationListName, kUninstallListName) +
         "\n" + Tr(kExitStatuses);
}

// The command line with the settings file under it, checked as a whole.
int RunCreate(const CreateLine& line) {
  // The request is built first, so the checks below see values from the settings file as well as
  // from the options.
  plan::Request request;
  int status = RequestOf(line, &request);
  if (status != kExitOk) return status;
  NoteSettings(request, line.run);
  // The check comes after the merge, so a sign command from the settings file is held to {} too.
  if (!request.sign.empty() && request.sign.find("{}") == std::string::npos) {
    Complain("create", Tr("--sign: the command must hold {} where the file's path goes"));
    return kExitUsage;
  }
  // Output can come from the settings file, so it counts as missing only once both sources leave
  // it empty.
  if (request.output.empty()) {
    Complain("create", Tr("no output: give -o OUT, or output in the settings file (updpack init writes one)"));
    return kExitUsage;
  }
  return CreateCommand(request, line.run);
}

}  // namespace

int RequestOf(const CreateLine& line, plan::Request* request) {
  // A copy is worked on, so the parsed line stays as the parser filled it.
  plan::Request given = line.given;
  given.verificationList = !line.noVerificationList;
  // "create --base old new extra" parses as two INPUTs and is refused with the usage status before
  // any settings are read.
  if (!given.bases.empty() && given.inputs.size() != 1) {
    Complain("create", Tr("--base takes exactly one INPUT, the folder of the new release"));
    return kExitUsage;
  }
  *request = plan::BuildRequest(given, plan::SettingsFor(given, line.config));
  return kExitOk;
}

Handler SetUpCreateWith(CLI::App* create, const std::function<int(const CreateLine&)>& run) {
  // The option bindings and the returned handler both point into this CreateLine, so it is shared
  // to outlive this call.
  auto line = std::make_shared<CreateLine>();
  AddRunOptions(create, line.get());
  AddGameOptions(create, &line->given.stub.game);
  AddLookOptions(create, &line->given.stub);
  create->add_option("--sign", line->given.sign,
                     Tr("Signing command run on the finished file before it takes its name, {} standing for its "
                        "path (osslsigncode on Linux, signtool on Windows); the run fails when it fails or changes "
                        "the package (default: sign in the settings file)"));
  // required() makes create without any INPUT a parse error.
  create->add_option("INPUT", line->given.inputs, Tr("Files and folders, packed in the order given"))->required();
  create->footer(CreateFooter());
  // The handler runs after parsing and gets the line as the options filled it.
  return [line, run] { return run(*line); };
}

// The usual create runs RunCreate; SetUpCreateWith can take another runner over the same parsed
// line.
Handler SetUpCreate(CLI::App* create) { return SetUpCreateWith(create, RunCreate); }
