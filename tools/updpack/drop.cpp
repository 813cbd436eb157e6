// Folders dropped onto the tool in Explorer arrive as its only arguments,
// with no subcommand: one folder is packed as create packs it, two as the
// update from the older release to the newer.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "printing.h"
#include "tools/platform/host.h"

namespace {

namespace fs = std::filesystem;

const char* const kSubcommands[] = {"create", "list", "verify", "extract", "preview", "checksum"};

fs::path WithoutTrailingSeparator(const fs::path& path) { return path.has_filename() ? path : path.parent_path(); }

// The folder by a name of its own, which names the output: "." or ".." would
// give "._update.exe" inside the very folder packed. A root has no name.
fs::path Folder(const std::string& argument) {
  fs::path folder = WithoutTrailingSeparator(fs::u8path(argument).lexically_normal());
  if (folder.filename() == "." || folder.filename() == "..") {
    folder = WithoutTrailingSeparator(fs::absolute(folder).lexically_normal());
  }
  if (!folder.has_filename()) {
    throw std::runtime_error(argument + ": a root folder has no name to name the update after; use create -o OUT " +
                             argument);
  }
  return folder;
}

// The newest modification time of any file below folder; links are not followed.
int64_t NewestFile(const fs::path& folder) {
  int64_t newest = INT64_MIN;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    host::FileFacts facts;
    if (host::FactsOfPath(it->path().u8string(), false, &facts) && facts.kind == host::Kind::File &&
        facts.modified > newest) {
      newest = facts.modified;
    }
  }
  return newest;
}

std::string UpdateBeside(const fs::path& folder) {
  return (folder.parent_path() / fs::u8path(folder.filename().u8string() + "_update.exe")).u8string();
}

}  // namespace

bool IsDrop(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2 && arguments.size() != 3) return false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || argument[0] == '-') return false;
    for (const char* name : kSubcommands) {
      if (argument == name) return false;
    }
    host::FileFacts facts;
    if (!host::FactsOfPath(argument, true, &facts) || facts.kind != host::Kind::Folder) return false;
  }
  return true;
}

int DropCommand(const std::vector<std::string>& folders) {
  CreateArguments create;
  if (folders.size() == 1) {
    fs::path folder = Folder(folders[0]);
    create.inputs = {folder.u8string()};
    create.output = UpdateBeside(folder);
    host::Printf(stdout, "packing the folder %s into %s\n", folder.u8string().c_str(), create.output.c_str());
    return CreateCommand(create);
  }
  fs::path first = Folder(folders[0]), second = Folder(folders[1]);
  int64_t firstNewest = NewestFile(first), secondNewest = NewestFile(second);
  if (firstNewest == secondNewest) {
    Complain("", "cannot tell which release is older: the newest files of " + first.u8string() + " and " +
                     second.u8string() + " have the same time; use create --base OLD NEW");
    return kExitUsage;
  }
  bool firstIsBase = firstNewest < secondNewest;
  const fs::path& base = firstIsBase ? first : second;
  const fs::path& release = firstIsBase ? second : first;
  create.bases = {base.u8string()};
  create.inputs = {release.u8string()};
  create.output = UpdateBeside(release);
  host::Printf(stdout, "the update from %s (older files: the base) to %s, into %s\n", create.bases[0].c_str(),
               create.inputs[0].c_str(), create.output.c_str());
  return CreateCommand(create);
}
