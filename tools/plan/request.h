// What a run asks to be built: one value, whichever way it was asked (create's
// command line, a folder or several dropped onto the tool), made by one
// function from what was given laid over the settings file.
#pragma once

#include <string>
#include <vector>

#include "tools/settings/settings.h"
#include "tools/stub/stub.h"

namespace plan {

struct Request {
  // The new release. Without bases: files and folders, packed in the order
  // given. With bases: one folder, every level of it.
  std::vector<std::string> inputs;
  // The old releases, as players have them; none: every file given is new.
  std::vector<std::string> bases;
  std::vector<std::string> excludes;  // ExcludeGlobs forms
  std::string output;                 // the updater file to write; empty: none named
  StubChoices stub;                   // the game, icon, version, elevation; none given: the stub's
  std::string sign;                   // the publisher's signing command, {} for the file; empty: none
  bool verificationList = true;       // the list takes one of the entries
  std::string settingsFile;           // the settings file in use: never packed; empty: none
};

// A settings file as found and read; path empty: none.
struct SettingsFile {
  std::string path;
  settings::Settings read;
};

// The one folder a request packs (its only input, when a folder), else empty.
std::string ReleaseFolderOf(const Request& given);

// The settings file config when given, else updpack.toml beside the one
// folder given packs, read. Throws std::runtime_error as settings::Read.
SettingsFile SettingsFor(const Request& given, const std::string& config);

// given laid over file: a value given replaces the file's, paths in the file
// are relative to it, {new} in its output is the release folder's name.
// Throws std::runtime_error for an output with {new} and no one release folder.
Request BuildRequest(Request given, const SettingsFile& file);

}  // namespace plan
