#include "tools/plan/request.h"

#include <filesystem>
#include <stdexcept>

#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace plan {

namespace {

namespace fs = std::filesystem;

// path as the settings file names it: relative to the file's folder.
std::string Beside(const std::string& file, const std::string& path) {
  return (fs::u8path(file).parent_path() / fs::u8path(path)).u8string();
}

// The output the settings file names: {new} replaced by the release
// folder's name.
std::string OutputFrom(const SettingsFile& file, const std::string& release) {
  std::string output = *file.read.output;
  const std::string placeholder = "{new}";
  if (output.find(placeholder) != std::string::npos) {
    fs::path folder = release.empty() ? fs::path() : settings::ReleaseFolder(release);
    if (!folder.has_filename()) {
      throw std::runtime_error(Say("{1}:{2}: output: {new} stands for the name of the one release folder, and this "
                                   "run packs no single folder; give -o OUT",
                                   file.path, std::to_string(file.read.outputLine)));
    }
    std::string name = folder.filename().u8string();
    for (size_t at = output.find(placeholder); at != std::string::npos; at = output.find(placeholder, at + name.size())) {
      output.replace(at, placeholder.size(), name);
    }
  }
  return Beside(file.path, output);
}

// Each value of a table left empty, with where it came from.
template <typename Group>
void FillGaps(const std::vector<settings::StringKey<Group>>& keys, const Group& fromFile, Group* given) {
  for (const settings::StringKey<Group>& key : keys) {
    std::string& value = given->*key.member;
    if (!value.empty() || (fromFile.*key.member).empty()) continue;
    value = fromFile.*key.member;
    given->origins[key.option] = fromFile.origins.at(key.option);
  }
}

}  // namespace

std::string ReleaseFolderOf(const Request& given) {
  if (given.inputs.size() != 1) return "";
  host::FileFacts facts;
  bool folder = host::FactsOfPath(given.inputs[0], true, &facts) && facts.kind == host::Kind::Folder;
  return folder ? given.inputs[0] : std::string();
}

SettingsFile SettingsFor(const Request& given, const std::string& config) {
  SettingsFile file;
  std::string release = ReleaseFolderOf(given);
  file.path = !config.empty() ? config : release.empty() ? std::string() : settings::FindBeside(release);
  if (!file.path.empty()) file.read = settings::Read(file.path);
  return file;
}

Request BuildRequest(Request given, const SettingsFile& file) {
  if (file.path.empty()) return given;
  const settings::Settings& read = file.read;
  given.settingsFile = file.path;
  if (given.excludes.empty() && read.exclude) given.excludes = *read.exclude;
  if (given.bases.empty() && read.bases) {
    for (const std::string& base : *read.bases) given.bases.push_back(Beside(file.path, base));
  }
  if (given.output.empty() && read.output) given.output = OutputFrom(file, ReleaseFolderOf(given));
  if (given.sign.empty() && read.sign) given.sign = *read.sign;
  StubChoices& stub = given.stub;
  if (stub.icon.empty() && read.icon) stub.icon = Beside(file.path, *read.icon);
  if (!stub.elevate && read.elevate) stub.elevate = *read.elevate;
  FillGaps(settings::GameKeys(), read.game, &stub.game);
  FillGaps(settings::VersionKeys(), read.version, &stub.version);
  return given;
}

}  // namespace plan
