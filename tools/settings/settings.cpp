/*
 * Reads a TOML settings file into a Settings value and writes the example settings file. Read
 * loads the whole file, within a size cap, and parses it as TOML. It then walks the top-level keys
 * in the order the file gives them and passes each one to its reader in kKeys. Readers check
 * types, empty strings, NUL bytes and placeholders, and stop at the first problem by throwing
 * runtime_error as "file:line: key: problem". The [game] and [version] tables go through
 * ReadStrings against GameKeys and VersionKeys, which also record where each value came from.
 * FindBeside looks for the file in the folder that holds a release folder.
 */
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
#include "tools/base/shown_text.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace settings {
namespace {

namespace fs = std::filesystem;

// A settings file is a few lines; anything larger is not one.
const size_t kMaxFileSize = 1 << 20;

// WriteExample writes this text byte for byte, without its terminating NUL. Its sign line keeps
// Windows backslashes in single quotes, the form Read's escape hint asks for.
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

// The message is built escaped: a NUL in a quoted key would otherwise end
// it where the exception's text is read.
[[noreturn]] void Wrong(const std::string& file, const toml::source_region& at, const std::string& key,
                        const std::string& problem) {
  // at is the region of whichever key or value is at fault, so the reported line points at that
  // exact spot.
  throw std::runtime_error(file + ":" + std::to_string(at.begin.line) + ": " + base::ShownText(key) + ": " + problem);
}

// Names a node's TOML type for "must be X, not Y" messages. Any type not listed, such as no value
// at all, reads as "nothing".
const char* KindOf(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::string: return Tr("a string");
    case toml::node_type::integer: return Tr("an integer");
    case toml::node_type::floating_point: return Tr("a number");
    case toml::node_type::boolean: return Tr("true or false");
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return Tr("a date or time");
    case toml::node_type::array: return Tr("a list");
    case toml::node_type::table: return Tr("a table");
    default: return Tr("nothing");
  }
}

// A string value of key, or the one line that says what it is instead.
// wanted: English, such as "a string", shown through Tr.
std::string TextOf(const std::string& file, const std::string& key, const toml::node& value, const char* wanted) {
  if (!value.is_string()) Wrong(file, value.source(), key, Say("must be {1}, not {2}", Tr(wanted), KindOf(value)));
  std::string text = **value.as_string();
  // An empty string is rejected here for every key read through TextOf, so a value that is present
  // but empty never reaches Settings.
  if (text.empty()) Wrong(file, value.source(), key, Say("must be {1}, not empty", Tr(wanted)));
  return text;
}

// A path, a glob or a command: the system would take it only up to a NUL,
// and so open, write or run another.
std::string StringOf(const std::string& file, const std::string& key, const toml::node& value, const char* wanted) {
  std::string text = TextOf(file, key, value, wanted);
  if (text.find('\0') != std::string::npos) {
    Wrong(file, value.source(), key,
          Say("\"{1}\" holds a NUL, which no path or command can hold", base::ShownText(text)));
  }
  return text;
}

void ReadExclude(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  const toml::array* globs = value.as_array();
  if (globs == nullptr) {
    Wrong(file, value.source(), key,
          Say("must be a list of globs such as [\"save/\", \"*.log\"], not {1}", KindOf(value)));
  }
  // Assigns a fresh, empty list before filling it, so exclude = [] yields a present but empty
  // list, unlike a missing key.
  settings->exclude.emplace();
  for (const toml::node& glob : *globs) {
    settings->exclude->push_back(StringOf(file, key, glob, N_("a glob (a string)")));
  }
}

void ReadBases(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  const toml::array* folders = value.as_array();
  if (folders == nullptr) {
    Wrong(file, value.source(), key,
          Say("must be a list of release folders such as [\"1.00\", \"1.01\"], not {1}", KindOf(value)));
  }
  // Like exclude, an empty array gives a present but empty bases list.
  settings->bases.emplace();
  for (const toml::node& folder : *folders) {
    settings->bases->push_back(StringOf(file, key, folder, N_("a release folder (a string)")));
  }
}

void ReadOutput(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  std::string output = StringOf(file, key, value, N_("a file name (a string)"));
  // A misspelt placeholder would name the file "{New}" and say nothing.
  for (size_t open = output.find('{'); open != std::string::npos; open = output.find('{', open + 1)) {
    size_t close = output.find('}', open);
    if (close == std::string::npos) break;
    std::string word = output.substr(open + 1, close - open - 1);
    bool placeholder = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
    if (placeholder && word != "new") {
      Wrong(file, value.source(), key,
            Say("{1} is not known: {new} is the one placeholder, the new release's folder name", "{" + word + "}"));
    }
  }
  settings->output = output;
  // The line is kept so that later checks of the output name can point back into this file.
  settings->outputLine = value.source().begin.line;
}

void ReadSign(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  std::string command = StringOf(file, key, value, N_("a command (a string)"));
  // Only the presence of "{}" is checked; the command is not otherwise inspected here.
  if (command.find("{}") == std::string::npos) {
    Wrong(file, value.source(), key, Tr("must hold {} where the file's path goes"));
  }
  settings->sign = command;
}

using KeyReader = void (*)(const std::string& file, const std::string& key, const toml::node& value,
                           Settings* settings);
// Pairs a top-level key name with the function that checks and stores its value.
struct Key {
  const char* key;
  KeyReader read;
};

// Reads the keys of table in the order the file gives them, so that the
// first problem in the file is the one reported: read(the known key, its
// full name, its value). prefix leads the names of the keys of a nested
// table.
template <typename KnownKey, typename Reader>
void ReadTable(const std::string& file, const toml::table& table, const std::vector<KnownKey>& keys,
               const std::string& prefix, Reader read) {
  std::vector<std::pair<const toml::key*, const toml::node*>> inFileOrder;
  for (auto&& [key, value] : table) inFileOrder.emplace_back(&key, &value);
  // Orders by the key's line, then its column. This separates two keys on one line, as in an
  // inline table, so the leftmost one is checked first.
  std::sort(inFileOrder.begin(), inFileOrder.end(), [](const auto& a, const auto& b) {
    const toml::source_position &x = a.first->source().begin, &y = b.first->source().begin;
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  });
  for (const auto& [key, value] : inFileOrder) {
    std::string name = prefix + std::string(key->str());
    auto known = std::find_if(keys.begin(), keys.end(), [&](const KnownKey& k) { return key->str() == k.key; });
    if (known == keys.end()) {
      std::string names;
      // The list of known keys carries the same prefix as the bad key, such as "game.brand,
      // game.title, …", so it can be copied into the file as written.
      for (const KnownKey& k : keys) names += std::string(names.empty() ? "" : ", ") + prefix + k.key;
      Wrong(file, key->source(), name, Say("not a setting updpack knows (it knows {1})", names));
    }
    // known is a real entry here, because Wrong never returns.
    read(*known, name, *value);
  }
}

// The strings of [game] or [version], each kept with where it stands, for
// the problems found when they are checked.
template <typename Group>
void ReadStrings(const std::string& file, const std::string& key, const toml::node& value, const char* example,
                 const std::vector<StringKey<Group>>& keys, Group* group) {
  const toml::table* table = value.as_table();
  if (table == nullptr) {
    Wrong(file, value.source(), key, Say("must be a table ({1}), not {2}", Tr(example), KindOf(value)));
  }
  // The StringKey's member pointer picks which string field of group receives the value.
  auto read = [&](const StringKey<Group>& known, const std::string& name, const toml::node& at) {
    // Checked with the command line's values, which name this origin.
    group->*known.member = TextOf(file, name, at, N_("a string"));
    // Origins are keyed by the key's command-line option, such as "--brand", with the value
    // "file:12: game.brand", so later checks can name where the value came from.
    group->origins[known.option] = file + ":" + std::to_string(at.source().begin.line) + ": " + name;
  };
  ReadTable(file, *table, keys, key + ".", read);
}

void ReadGame(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  ReadStrings(file, key, value, N_("[game] with brand = \"...\""), GameKeys(), &settings->game);
}

void ReadVersion(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  ReadStrings(file, key, value, N_("[version] with file_version = \"1.2\""), VersionKeys(), &settings->version);
}

void ReadIcon(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  settings->icon = StringOf(file, key, value, N_("an icon file (a string)"));
}

void ReadElevate(const std::string& file, const std::string& key, const toml::node& value, Settings* settings) {
  // Only a TOML boolean is accepted; a string such as "true" is rejected.
  if (!value.is_boolean()) Wrong(file, value.source(), key, Say("must be true or false, not {1}", KindOf(value)));
  settings->elevate = **value.as_boolean();
}

// Every key a settings file may hold. A table of keys of its own (such as
// [game]) is a key whose reader reads its keys.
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

std::string ReadWhole(const std::string& file) {
  std::string text;
  // A non-empty problem means the read failed, including a file larger than kMaxFileSize (1 MiB).
  std::string problem = base::ReadSmallFile(file, kMaxFileSize, &text);
  if (!problem.empty()) throw std::runtime_error(Say("{1}: the settings file: {2}", file, problem));
  return text;
}

// "a/b/" has an empty filename, so its parent_path "a/b" is returned. A path that already ends in
// a name is returned unchanged.
fs::path WithoutTrailingSeparator(const fs::path& path) { return path.has_filename() ? path : path.parent_path(); }

}  // namespace

const std::vector<StringKey<game::GameOptions>>& GameKeys() {
  // Each entry holds the key's name in the file, the matching command-line option and the field it
  // fills. The static is built on first call and the same vector is returned afterwards.
  static const std::vector<StringKey<game::GameOptions>> keys = {
      {"brand", "--brand", &game::GameOptions::brand},
      {"title", "--title", &game::GameOptions::title},
      {"caption", "--caption", &game::GameOptions::caption},
      {"updater_mutex", "--updater-mutex", &game::GameOptions::updaterMutex},
      {"game_mutex", "--game-mutex", &game::GameOptions::gameMutex},
  };
  return keys;
}

const std::vector<StringKey<pe::VersionChoices>>& VersionKeys() {
  static const std::vector<StringKey<pe::VersionChoices>> keys = {
      {"file_version", "--file-version", &pe::VersionChoices::fileVersion},
      {"product_version", "--product-version", &pe::VersionChoices::productVersion},
      {"product_name", "--product-name", &pe::VersionChoices::productName},
      {"company", "--company", &pe::VersionChoices::company},
      {"description", "--description", &pe::VersionChoices::description},
      {"copyright", "--copyright", &pe::VersionChoices::copyright},
  };
  return keys;
}

fs::path ReleaseFolder(const std::string& folder) {
  fs::path path = WithoutTrailingSeparator(fs::u8path(folder).lexically_normal());
  // ".", ".." and an empty path have no usable name or parent, so they are made absolute first.
  // For example, "." becomes the current folder's own path.
  if (path.empty() || path.filename() == "." || path.filename() == "..") {
    path = WithoutTrailingSeparator(fs::absolute(path).lexically_normal());
  }
  return path;
}

std::string FindBeside(const std::string& releaseFolder) {
  fs::path folder = ReleaseFolder(releaseFolder);
  if (!folder.has_filename()) return "";  // a root has nothing beside it
  // For "games/1.01" this looks for kFileName in "games", the folder holding the release folders.
  std::string file = (folder.parent_path() / kFileName).u8string();
  host::FileFacts facts;
  // An empty string means no settings file was found, not an error.
  return host::FactsOfPath(file, false, &facts) ? file : "";
}

Settings Read(const std::string& file) {
  std::string text = ReadWhole(file);
  toml::table table;
  try {
    table = toml::parse(text, std::string_view(file));
  } catch (const toml::parse_error& error) {
    std::string problem(error.description());
    // A Windows path in "double quotes" reads its backslashes as escapes
    // ("C:\Users" as \U and four hex digits); an unescaped control byte is
    // another fault.
    bool escape = problem.find("escape sequence") != std::string::npos ||
                  problem.find("unicode scalar sequence") != std::string::npos;
    std::string line = std::to_string(error.source().begin.line);
    if (escape) {
      throw std::runtime_error(
          Say("{1}:{2}: not TOML: {3}; write a path with backslashes in 'single quotes'", file, line, problem));
    }
    throw std::runtime_error(Say("{1}:{2}: not TOML: {3}", file, line, problem));
  }
  // Keys missing from the file keep Settings' defaults.
  Settings settings;
  ReadTable(file, table, kKeys, "", [&](const Key& key, const std::string& name, const toml::node& value) {
    key.read(file, name, value, &settings);
  });
  return settings;
}

void WriteExample(const std::string& file) {
  fs::path path = fs::u8path(file);
  // A bare file name is created in the current folder.
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  base::Descriptor folderFd(host::OpenFolder(folder.u8string()));
  if (folderFd.get() < 0) throw std::runtime_error(Say("{1}: cannot open its folder: {2}", file, std::strerror(errno)));
  base::Descriptor fd(host::CreateNewFile(folderFd.get(), path.filename().u8string()));
  // CreateNewFile fails with EEXIST on an existing file, so an earlier file is never overwritten.
  if (fd.get() < 0 && errno == EEXIST) {
    throw std::runtime_error(Say("{1}: already there: init never replaces a file; edit it, or name another", file));
  }
  if (fd.get() < 0) throw std::runtime_error(Say("{1}: cannot be made: {2}", file, std::strerror(errno)));
  if (!base::WriteAllAt(fd.get(), kExample, sizeof kExample - 1, 0)) {
    // errno is saved before the removal, which may change it, so the message reports the write's
    // own failure.
    std::string reason = std::strerror(errno);
    host::RemoveFromFolder(folderFd.get(), path.filename().u8string());  // no half an example left behind
    throw std::runtime_error(Say("{1}: cannot be written: {2}", file, reason));
  }
}

}  // namespace settings
