// updpack.toml: the settings a publisher keeps beside the release folders,
// for the runs that cannot take options (folders dropped onto the tool).
// Read here, found here, and an example written here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/game/game.h"
#include "tools/pe/version_info.h"

namespace settings {

inline constexpr char kFileName[] = "updpack.toml";

// What a settings file says; a key it leaves out stays empty.
struct Settings {
  std::optional<std::vector<std::string>> exclude;  // globs, as --exclude takes them
  std::optional<std::string> output;                // may hold {new}, relative to the settings file
  std::optional<std::vector<std::string>> bases;    // release folders, relative to the settings file
  unsigned outputLine = 0;                          // where output stands, for a problem with {new}
  game::GameOptions game;  // [game]: its origins say file, line and key
  std::optional<std::string> sign;  // the signing command, {} for the file
  std::optional<std::string> icon;  // relative to the settings file
  std::optional<bool> elevate;
  pe::VersionChoices version;  // [version]: its origins say file, line and key
};

// One string key of a table whose values are checked later ([game],
// [version]): the member it fills, and the command line's name for the same
// value, under which its origin is kept.
template <typename Group>
struct StringKey {
  const char* key;
  const char* option;
  std::string Group::*member;
};

// The keys of [game] and of [version], in the order a problem with an
// unknown key lists them.
const std::vector<StringKey<game::GameOptions>>& GameKeys();
const std::vector<StringKey<pe::VersionChoices>>& VersionKeys();

// The release folder by a name of its own, which names the update: trailing
// separators dropped, "." and ".." made the folder they stand for. A root
// keeps no file name.
std::filesystem::path ReleaseFolder(const std::string& folder);

// updpack.toml in the folder that holds releaseFolder, when something stands
// there under that name; else empty.
std::string FindBeside(const std::string& releaseFolder);

// Reads the settings file. A file that is not TOML, an unknown key, a value
// of the wrong kind or a path, glob or command holding a NUL throws
// std::runtime_error, one line: "FILE:LINE: KEY: what is wrong", the key and
// any value shown escaped. The strings of [game] and [version] are checked
// later, with the command line's.
Settings Read(const std::string& file);

// Writes a commented example to file, which must not exist yet; throws
// std::runtime_error otherwise.
void WriteExample(const std::string& file);

}  // namespace settings
