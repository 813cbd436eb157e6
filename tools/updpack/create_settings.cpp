/*
 * Fills in the create arguments the command line left empty, taking them from a settings file.
 * CompleteCreate picks that file, either the --config path or the one found beside the single
 * INPUT folder, reads it and hands it to LayOverSettings. LayOverSettings copies each missing
 * value, resolving the file's paths against the file's own folder and replacing {new} in the
 * output. A command-line value always wins; for strings and lists, "given" means non-empty.
 */
#include "create_settings.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "tools/base/printing.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace {

namespace fs = std::filesystem;

// path as the settings file names it: relative to the file's folder.
std::string Beside(const std::string& file, const std::string& path) {
  // A file given by a bare name has an empty parent, so path stays relative to the working folder.
  // An absolute path replaces the folder part, as std::filesystem's operator/ does.
  return (fs::u8path(file).parent_path() / fs::u8path(path)).u8string();
}

// The output the settings file names: {new} replaced by the release
// folder's name.
std::string OutputFrom(const std::string& file, const settings::Settings& read, const std::string& release) {
  std::string output = *read.output;
  const std::string placeholder = "{new}";
  if (output.find(placeholder) != std::string::npos) {
    // With no release folder the path stays empty, so the has_filename check below throws.
    fs::path folder = release.empty() ? fs::path() : settings::ReleaseFolder(release);
    if (!folder.has_filename()) {
      throw std::runtime_error(Say("{}:{}: output: {new} stands for the name of the one release folder, and this "
                                   "run packs no single folder; give -o OUT",
                                   file, std::to_string(read.outputLine)));
    }
    std::string name = folder.filename().u8string();
    // The search resumes after the inserted name, so a folder name that itself contains {new} is
    // not expanded again. For example, "{new}_update.exe" with a release folder named 1.10 gives
    // "1.10_update.exe", which is then placed beside the file.
    for (size_t at = output.find(placeholder); at != std::string::npos; at = output.find(placeholder, at + name.size())) {
      output.replace(at, placeholder.size(), name);
    }
  }
  return Beside(file, output);
}

// Each value of a table the command line left empty, with where it came
// from.
template <typename Group>
void FillGaps(const std::vector<settings::StringKey<Group>>& keys, const Group& fromFile, Group* given) {
  for (const settings::StringKey<Group>& key : keys) {
    std::string& value = given->*key.member;
    // A command-line value stays, and an empty file value is skipped, so the option's origin is
    // never overwritten by nothing.
    if (!value.empty() || (fromFile.*key.member).empty()) continue;
    value = fromFile.*key.member;
    // The origin goes along with the value so messages can say where it came from. at throws if
    // the file's table holds no origin for that option.
    given->origins[key.option] = fromFile.origins.at(key.option);
  }
}

bool IsFolder(const std::string& path) {
  host::FileFacts facts;
  // A path that cannot be examined counts as not a folder.
  return host::FactsOfPath(path, true, &facts) && facts.kind == host::Kind::Folder;
}

}  // namespace

void LayOverSettings(const std::string& file, const settings::Settings& read, const std::string& release,
                     CreateArguments* arguments) {
  arguments->settingsFile = file;
  if (!arguments->quiet) Complain("", Say("note: settings from {}", file));
  if (arguments->excludes.empty() && read.exclude) arguments->excludes = *read.exclude;
  if (arguments->bases.empty() && read.bases) {
    for (const std::string& base : *read.bases) arguments->bases.push_back(Beside(file, base));
  }
  if (arguments->output.empty() && read.output) arguments->output = OutputFrom(file, read, release);
  if (arguments->sign.empty() && read.sign) arguments->sign = *read.sign;
  StubChoices& choices = arguments->stubChoices;
  if (choices.icon.empty() && read.icon) choices.icon = Beside(file, *read.icon);
  // The file can only turn elevate on: a false from the command line cannot be told apart from one
  // that was not given.
  if (!choices.elevate && read.elevate) choices.elevate = *read.elevate;
  FillGaps(settings::GameKeys(), read.game, &choices.game);
  FillGaps(settings::VersionKeys(), read.version, &choices.version);
}

void CompleteCreate(CreateArguments* arguments, const std::string& config) {
  const std::vector<std::string>& inputs = arguments->inputs;
  // A release is only set when there is exactly one INPUT and it is a folder. Otherwise {new} has
  // nothing to stand for and no file is looked for beside it.
  std::string release = inputs.size() == 1 && IsFolder(inputs[0]) ? inputs[0] : std::string();
  std::string file = !config.empty() ? config : release.empty() ? std::string() : settings::FindBeside(release);
  // With no settings file found, the arguments stay exactly as the command line gave them.
  if (file.empty()) return;
  LayOverSettings(file, settings::Read(file), release, arguments);
}
