#include "tools/settings/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <toml++/toml.h>

#include "tools/base/descriptor.h"
#include "tools/platform/host.h"
#include "tools/updpack/commands.h"
#include "tools/base/printing.h"

namespace settings {
namespace {

namespace fs = std::filesystem;

// A settings file is a few lines; anything larger is not one.
const size_t kMaxFileSize = 1 << 20;

const char kExample[] =
    "# updpack settings. updpack reads this file when it stands beside the\n"
    "# release folders (in the folder that holds 1.00/ and 1.01/, say), for\n"
    "# folders dropped onto it and for create; create --config FILE names\n"
    "# another. A value given on the command line replaces the one here.\n"
    "# Write paths with backslashes in 'single quotes'.\n"
    "\n"
    "# Paths left out of every update, relative to the release folder: '/' or\n"
    "# '\\' between the parts, a trailing '/' for a folder and all below it,\n"
    "# '*' for any characters, '**' for any folders.\n"
    "exclude = [\"save/\", \"*.log\"]\n"
    "\n"
    "# The earlier releases that players may still have, relative to the folder\n"
    "# of this file: one update then brings each of them to the new release,\n"
    "# when only the new folder is dropped or named.\n"
    "# bases = [\"1.00\", \"1.01\"]\n"
    "\n"
    "# The updater file to write, relative to the folder of this file.\n"
    "# {new} stands for the name of the new release's folder.\n"
    "output = \"Quenlith_update_{new}.exe\"\n"
    "\n"
    "# A command that signs the finished file before it takes its name; {}\n"
    "# stands for its path. Best with absolute paths.\n"
    "# sign = \"osslsigncode sign -pkcs12 /keys/cert.p12 -in {} -out {}.signed && mv {}.signed {}\"\n"
    "# sign = 'signtool sign /f C:\\keys\\cert.pfx /fd sha256 {}'\n"
    "\n"
    "# The updater file as Windows shows it: an icon (an .ico file, relative to\n"
    "# the folder of this file), version information, and a manifest that asks\n"
    "# for administrator rights whatever the file's name.\n"
    "# icon = \"quenlith.ico\"\n"
    "# elevate = true\n"
    "# [version]\n"
    "# file_version = \"1.2.0.0\"\n"
    "# product_name = \"Quenlith\"\n"
    "# company = \"Ormica\"\n"
    "# description = \"Quenlith update 1.02\"\n"
    "# copyright = \"(C) Ormica\"\n"
    "\n"
    "# The game the updater serves, when it is not Quenlith: its registry key\n"
    "# HKLM\\Software\\<brand>\\<title> names the install folder. The caption and\n"
    "# the two mutex names follow from the title unless given here.\n"
    "# [game]\n"
    "# brand = \"Ormica\"\n"
    "# title = \"Quenlith\"\n"
    "# caption = \"Quenlith Updater ver 1.02\"\n"
    "# updater_mutex = \"Updater for QUENLITH is executing.\"\n"
    "# game_mutex = \"Ferrowin for QUENLITH is executing.\"\n";

[[noreturn]] void Wrong(const std::string& file, const toml::source_region& at, const std::string& key,
                        const std::string& problem) {
  throw std::runtime_error(file + ":" + std::to_string(at.begin.line) + ": " + key + ": " + problem);
}

std::string KindOf(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return "a date or time";
    case toml::node_type::array: return "a list";
    case toml::node_type::table: return "a table";
    default: return "nothing";
  }
}

// A string value of key, or the one line that says what it is instead.
std::string StringOf(const std::string& file, const std::string& key, const toml::node& value, const char* wanted) {
  if (!value.is_string()) Wrong(file, value.source(), key, std::string("must be ") + wanted + ", not " + KindOf(value));
  std::string text = **value.as_string();
  if (text.empty()) Wrong(file, value.source(), key, std::string("must be ") + wanted + ", not empty");
  return text;
}

void ReadExclude(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  const toml::array* globs = value.as_array();
  if (globs == nullptr) {
    Wrong(file, value.source(), key, "must be a list of globs such as [\"save/\", \"*.log\"], not " + KindOf(value));
  }
  settings->exclude.emplace();
  for (const toml::node& glob : *globs) settings->exclude->push_back(StringOf(file, key, glob, "a glob (a string)"));
}

void ReadBases(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  const toml::array* folders = value.as_array();
  if (folders == nullptr) {
    Wrong(file, value.source(), key, "must be a list of release folders such as [\"1.00\", \"1.01\"], not " + KindOf(value));
  }
  settings->bases.emplace();
  for (const toml::node& folder : *folders) {
    settings->bases->push_back(StringOf(file, key, folder, "a release folder (a string)"));
  }
}

void ReadOutput(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  std::string output = StringOf(file, key, value, "a file name (a string)");
  // A misspelt placeholder would name the file "{New}" and say nothing.
  for (size_t open = output.find('{'); open != std::string::npos; open = output.find('{', open + 1)) {
    size_t close = output.find('}', open);
    if (close == std::string::npos) break;
    std::string word = output.substr(open + 1, close - open - 1);
    bool placeholder = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
    if (placeholder && word != "new") {
      Wrong(file, value.source(), key, "{" + word + "} is not known: {new} is the one placeholder, the new release's folder name");
    }
  }
  settings->output = output;
  settings->outputLine = value.source().begin.line;
}

void ReadSign(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  std::string command = StringOf(file, key, value, "a command (a string)");
  if (command.find("{}") == std::string::npos) Wrong(file, value.source(), key, "must hold {} where the file's path goes");
  settings->sign = command;
}

using KeyReader = void (*)(const std::string& file, const std::string& key, const toml::node& value,
                           Settings* settings);
struct Key {
  const char* name;
  KeyReader read;
};

void ReadTable(const std::string& file, const toml::table& table, const std::vector<Key>& keys,
               const std::string& prefix, Settings* settings);

// One string of a table whose values are checked later ([game],
// [version]): kept with where it stands, for the problems found then.
struct TableValue {
  const char* key;
  const char* option;  // the command line's name for it
  std::string game::GameOptions::*game;
  std::string VersionChoices::*version;
};

const TableValue kTableValues[] = {
    {"brand", "--brand", &game::GameOptions::brand, nullptr},
    {"title", "--title", &game::GameOptions::title, nullptr},
    {"caption", "--caption", &game::GameOptions::caption, nullptr},
    {"updater_mutex", "--updater-mutex", &game::GameOptions::updaterMutex, nullptr},
    {"game_mutex", "--game-mutex", &game::GameOptions::gameMutex, nullptr},
    {"file_version", "--file-version", nullptr, &VersionChoices::fileVersion},
    {"product_version", "--product-version", nullptr, &VersionChoices::productVersion},
    {"product_name", "--product-name", nullptr, &VersionChoices::productName},
    {"company", "--company", nullptr, &VersionChoices::company},
    {"description", "--description", nullptr, &VersionChoices::description},
    {"copyright", "--copyright", nullptr, &VersionChoices::copyright},
};

template <size_t index>
void ReadTableValue(const std::string& file, const std::string& key, const toml::node& at, Settings* settings) {
  const TableValue& entry = kTableValues[index];
  std::string value = StringOf(file, key, at, "a string");
  std::string origin = file + ":" + std::to_string(at.source().begin.line) + ": " + key;
  if (entry.game != nullptr) {
    settings->game.*entry.game = value;
    settings->game.origins[entry.option] = origin;
  } else {
    settings->version.*entry.version = value;
    settings->version.origins[entry.option] = origin;
  }
}

const std::vector<Key> kGameKeys = {
    {"brand", ReadTableValue<0>},         {"title", ReadTableValue<1>},      {"caption", ReadTableValue<2>},
    {"updater_mutex", ReadTableValue<3>}, {"game_mutex", ReadTableValue<4>},
};

const std::vector<Key> kVersionKeys = {
    {"file_version", ReadTableValue<5>}, {"product_version", ReadTableValue<6>}, {"product_name", ReadTableValue<7>},
    {"company", ReadTableValue<8>},      {"description", ReadTableValue<9>},     {"copyright", ReadTableValue<10>},
};

void ReadGame(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  const toml::table* table = value.as_table();
  if (table == nullptr) Wrong(file, value.source(), key, "must be a table ([game] with brand = \"...\"), not " + KindOf(value));
  ReadTable(file, *table, kGameKeys, key + ".", settings);
}

void ReadVersion(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  const toml::table* table = value.as_table();
  if (table == nullptr) {
    Wrong(file, value.source(), key, "must be a table ([version] with file_version = \"1.2\"), not " + KindOf(value));
  }
  ReadTable(file, *table, kVersionKeys, key + ".", settings);
}

void ReadIcon(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  settings->icon = StringOf(file, key, value, "an icon file (a string)");
}

void ReadElevate(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  if (!value.is_boolean()) Wrong(file, value.source(), key, "must be true or false, not " + KindOf(value));
  settings->elevate = **value.as_boolean();
}

// Every key a settings file may hold. A table of keys of its own (such as
// [game]) is a key whose reader calls ReadTable on its keys.
const std::vector<Key> kKeys = {
    {"exclude", ReadExclude},
    {"output", ReadOutput},
    {"bases", ReadBases},
    {"sign", ReadSign},
    {"icon", ReadIcon},
    {"elevate", ReadElevate},
    {"game", ReadGame},
    {"version", ReadVersion},
};

// Reads the keys of table in the order the file gives them, so that the
// first problem in the file is the one reported; prefix leads the names of
// the keys of a nested table.
void ReadTable(const std::string& file, const toml::table& table, const std::vector<Key>& keys,
               const std::string& prefix, Settings* settings) {
  std::vector<std::pair<const toml::key*, const toml::node*>> inFileOrder;
  for (auto&& [key, value] : table) inFileOrder.emplace_back(&key, &value);
  std::sort(inFileOrder.begin(), inFileOrder.end(), [](const auto& a, const auto& b) {
    const toml::source_position &x = a.first->source().begin, &y = b.first->source().begin;
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  });
  for (const auto& [key, value] : inFileOrder) {
    std::string name = prefix + std::string(key->str());
    auto known = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return key->str() == k.name; });
    if (known == keys.end()) {
      std::string names;
      for (const Key& k : keys) names += std::string(names.empty() ? "" : ", ") + prefix + k.name;
      Wrong(file, key->source(), name, "not a setting updpack knows (it knows " + names + ")");
    }
    known->read(file, name, *value, settings);
  }
}

std::string ReadWhole(const std::string& file) {
  std::string text;
  std::string problem = base::ReadSmallFile(file, kMaxFileSize, &text);
  if (!problem.empty()) throw std::runtime_error(file + ": the settings file: " + problem);
  return text;
}

fs::path WithoutTrailingSeparator(const fs::path& path) { return path.has_filename() ? path : path.parent_path(); }

// The output the settings file names: {new} replaced, relative to the
// folder of the file.
std::string OutputFrom(const std::string& file, const Settings& read, const std::string& release) {
  std::string output = *read.output;
  const std::string placeholder = "{new}";
  if (output.find(placeholder) != std::string::npos) {
    fs::path folder = release.empty() ? fs::path() : ReleaseFolder(release);
    if (!folder.has_filename()) {
      throw std::runtime_error(file + ":" + std::to_string(read.outputLine) +
                               ": output: {new} stands for the name of the one release folder, and this run "
                               "packs no single folder; give -o OUT");
    }
    std::string name = folder.filename().u8string();
    for (size_t at = output.find(placeholder); at != std::string::npos; at = output.find(placeholder, at + name.size())) {
      output.replace(at, placeholder.size(), name);
    }
  }
  return (fs::u8path(file).parent_path() / fs::u8path(output)).u8string();
}

bool IsFolder(const std::string& path) {
  host::FileFacts facts;
  return host::FactsOfPath(path, true, &facts) && facts.kind == host::Kind::Folder;
}

}  // namespace

fs::path ReleaseFolder(const std::string& folder) {
  fs::path path = WithoutTrailingSeparator(fs::u8path(folder).lexically_normal());
  if (path.empty() || path.filename() == "." || path.filename() == "..") {
    path = WithoutTrailingSeparator(fs::absolute(path).lexically_normal());
  }
  return path;
}

std::string FindBeside(const std::string& releaseFolder) {
  fs::path folder = ReleaseFolder(releaseFolder);
  if (!folder.has_filename()) return "";  // a root has nothing beside it
  std::string file = (folder.parent_path() / kFileName).u8string();
  host::FileFacts facts;
  return host::FactsOfPath(file, false, &facts) ? file : "";
}

Settings Read(const std::string& file) {
  std::string text = ReadWhole(file);
  toml::table table;
  try {
    table = toml::parse(text, std::string_view(file));
  } catch (const toml::parse_error& error) {
    std::string problem(error.description());
    // A Windows path in "double quotes" reads its backslashes as escapes.
    if (problem.find("escape") != std::string::npos) problem += "; write a path with backslashes in 'single quotes'";
    throw std::runtime_error(file + ":" + std::to_string(error.source().begin.line) + ": not TOML: " + problem);
  }
  Settings settings;
  ReadTable(file, table, kKeys, "", &settings);
  return settings;
}

void CompleteCreate(CreateArguments& arguments, const std::string& config) {
  std::string release =
      arguments.inputs.size() == 1 && IsFolder(arguments.inputs[0]) ? arguments.inputs[0] : std::string();
  std::string file = !config.empty() ? config : release.empty() ? std::string() : FindBeside(release);
  if (file.empty()) return;
  Settings read = Read(file);
  arguments.settingsFile = file;
  if (!arguments.quiet) Complain("", "note: settings from " + file);
  if (arguments.excludes.empty() && read.exclude) arguments.excludes = *read.exclude;
  if (arguments.bases.empty() && read.bases) {
    for (const std::string& base : *read.bases) {
      arguments.bases.push_back((fs::u8path(file).parent_path() / fs::u8path(base)).u8string());
    }
  }
  if (arguments.output.empty() && read.output) arguments.output = OutputFrom(file, read, release);
  if (arguments.sign.empty() && read.sign) arguments.sign = *read.sign;
  StubChoices& choices = arguments.stubChoices;
  if (choices.icon.empty() && read.icon) choices.icon = (fs::u8path(file).parent_path() / fs::u8path(*read.icon)).u8string();
  if (!choices.elevate && read.elevate) choices.elevate = *read.elevate;
  for (const TableValue& entry : kTableValues) {
    std::string& given = entry.game ? choices.game.*entry.game : choices.version.*entry.version;
    const std::string& fromFile = entry.game ? read.game.*entry.game : read.version.*entry.version;
    std::map<std::string, std::string>& origins = entry.game ? choices.game.origins : choices.version.origins;
    const std::map<std::string, std::string>& fileOrigins = entry.game ? read.game.origins : read.version.origins;
    if (!given.empty() || fromFile.empty()) continue;
    given = fromFile;
    origins[entry.option] = fileOrigins.at(entry.option);
  }
}

void WriteExample(const std::string& file) {
  fs::path path = fs::u8path(file);
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  base::Descriptor folderFd(host::OpenFolder(folder.u8string()));
  if (folderFd.get() < 0) throw std::runtime_error(file + ": cannot open its folder: " + std::strerror(errno));
  base::Descriptor fd(host::CreateNewFile(folderFd.get(), path.filename().u8string()));
  if (fd.get() < 0 && errno == EEXIST) {
    throw std::runtime_error(file + ": already there: init never replaces a file; edit it, or name another");
  }
  if (fd.get() < 0) throw std::runtime_error(file + ": cannot be made: " + std::strerror(errno));
  if (!base::WriteAllAt(fd.get(), kExample, sizeof kExample - 1, 0)) {
    std::string reason = std::strerror(errno);
    host::RemoveFromFolder(folderFd.get(), path.filename().u8string());  // no half an example left behind
    throw std::runtime_error(file + ": cannot be written: " + reason);
  }
}

}  // namespace settings
