// Folders dropped onto the tool in Explorer arrive as its only arguments,
// with no subcommand: one folder is packed as create packs it, two as the
// update from the older release to the newer. The settings file beside the
// folders stands in for the options a drop cannot give.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "tools/base/printing.h"
#include "tools/base/shown_text.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"
#include "tools/plan/walk.h"
#include "subcommands.h"
#include "tools/settings/settings.h"

namespace {

namespace fs = std::filesystem;

using base::ShownText;

// The folder by a name of its own, which names the output: "." or ".." would
// give "._update.exe" inside the very folder packed. A root has no name.
fs::path Folder(const std::string& argument) {
  fs::path folder = settings::ReleaseFolder(argument);
  if (!folder.has_filename()) {
    throw std::runtime_error(
        Say("{1}: a root folder has no name to name the update after; use create -o OUT {2}", argument, argument));
  }
  return folder;
}

// A dropped folder and its newest file, which orders it when its name cannot.
struct Dropped {
  fs::path folder;
  int64_t modified = INT64_MIN;  // INT64_MIN: the folder holds no file
  std::string newest;            // that file's path
};

// folder with the file below it modified last, among those a create would
// consider: excluded paths are not entered, links are not followed.
Dropped DroppedFolder(const fs::path& folder, const std::vector<std::string>& excludes) {
  Dropped dropped;
  dropped.folder = folder;
  std::vector<std::string> excluded;
  for (const auto& [path, facts] : ListTree(folder.u8string(), true, ExcludeGlobs(excludes), &excluded)) {
    if (facts.kind == host::Kind::File && facts.modified > dropped.modified) {
      dropped.modified = facts.modified;
      dropped.newest = folder.u8string() + "/" + path;
    }
  }
  return dropped;
}

// A folder name that reads as a version: text without digits, then numbers
// separated by '.', '_' or '-', such as "1.01", "v10" or "Quenlith 1.10".
struct Version {
  std::string prefix;                // lowercased
  std::vector<std::string> numbers;  // leading zeros dropped: compared by length, then digit by digit
};

std::optional<Version> VersionOf(const std::string& name) {
  const char* const digits = "0123456789";
  size_t at = name.find_first_of(digits);
  if (at == std::string::npos) return std::nullopt;
  Version version;
  for (char c : name.substr(0, at)) version.prefix += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (;;) {
    size_t end = std::min(name.find_first_not_of(digits, at), name.size());
    size_t significant = std::min(name.find_first_not_of('0', at), end);
    version.numbers.push_back(name.substr(significant, end - significant));
    if (end == name.size()) return version;
    bool separated = std::strchr("._-", name[end]) != nullptr && end + 1 < name.size() &&
                     std::isdigit(static_cast<unsigned char>(name[end + 1]));
    if (!separated) return std::nullopt;
    at = end + 1;
  }
}

// Negative when a is the earlier version, positive when b is, 0 when the
// names do not tell (not both versions, other text around the numbers, or
// the same numbers).
int CompareNames(const fs::path& a, const fs::path& b) {
  std::optional<Version> x = VersionOf(a.filename().u8string()), y = VersionOf(b.filename().u8string());
  if (!x || !y || x->prefix != y->prefix) return 0;
  for (size_t i = 0; i < x->numbers.size() && i < y->numbers.size(); ++i) {
    const std::string &m = x->numbers[i], &n = y->numbers[i];
    if (m != n) return m.size() != n.size() ? (m.size() < n.size() ? -1 : 1) : (m < n ? -1 : 1);
  }
  return x->numbers.size() == y->numbers.size() ? 0 : x->numbers.size() < y->numbers.size() ? -1 : 1;
}

std::string UpdateBeside(const fs::path& folder) {
  return (folder.parent_path() / fs::u8path(folder.filename().u8string() + "_update.exe")).u8string();
}

// The base of two release folders: by their names when both read as
// versions, else by their newest files. Names and times that disagree would
// build a downgrade if either were wrong, so that is refused.
struct Order {
  fs::path base, release;
  const char* why;  // English, to be shown through Tr
};

Order OrderOf(const Dropped& first, const Dropped& second) {
  int byName = CompareNames(first.folder, second.folder);
  int byTime = first.modified == second.modified ? 0 : first.modified < second.modified ? -1 : 1;
  if (byName != 0 && byTime != 0 && byName != byTime) {
    const Dropped& older = byName < 0 ? first : second;
    const Dropped& newer = byName < 0 ? second : first;
    throw std::runtime_error(Say("the names say {1} is the older release, but {2} is newer than every file of {3}: "
                                 "nothing written; give the order with create -o OUT --base OLD NEW",
                                 older.folder.u8string(), older.newest, newer.folder.u8string()));
  }
  int order = byName != 0 ? byName : byTime;
  if (order == 0) return {};
  const char* why = byName == 0   ? N_("its files are older")
                    : byTime == 0 ? N_("older by its name")
                                  : N_("older by its name and its files");
  return order < 0 ? Order{first.folder, second.folder, why} : Order{second.folder, first.folder, why};
}

std::string ShownList(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list += (list.empty() ? "" : ", ") + ShownText(path);
  return list;
}

// One folder: packed as create packs it, or as the update from the bases
// its settings file names.
int DropOne(const fs::path& folder) {
  plan::Request given;
  given.inputs = {folder.u8string()};
  plan::Request create = plan::BuildRequest(given, plan::SettingsFor(given, ""));
  NoteSettings(create, {});
  if (create.output.empty()) create.output = UpdateBeside(folder);
  if (!create.bases.empty()) {
    host::Write(stdout, Say("the update from {1} (the bases {2} names) to {3}, into {4}\n", ShownList(create.bases),
                            ShownText(create.settingsFile), ShownText(folder.u8string()), ShownText(create.output)));
  } else {
    host::Write(stdout,
                Say("packing the folder {1} into {2}\n", ShownText(folder.u8string()), ShownText(create.output)));
  }
  return CreateCommand(create, {});
}

// Whether two paths name one file.
bool OneFileAt(const std::string& a, const std::string& b) {
  host::FileFacts x, y;
  bool hasA = host::FactsOfPath(a, true, &x), hasB = host::FactsOfPath(b, true, &y);
  return hasA == hasB && (!hasA || host::SameFile(x, y));
}

// The settings file beside every folder dropped, or none. Folders from two
// places with other settings (or settings beside one alone) leave unsaid
// which apply: refused.
plan::SettingsFile SettingsBesideAll(const std::vector<fs::path>& folders) {
  std::string file = settings::FindBeside(folders[0].u8string());
  for (const fs::path& folder : folders) {
    std::string beside = settings::FindBeside(folder.u8string());
    if (OneFileAt(beside, file)) continue;
    auto said = [](const fs::path& at, const std::string& found) {
      return found.empty() ? Say("none beside {1}", at.u8string()) : Say("{1} beside {2}", found, at.u8string());
    };
    throw std::runtime_error(Say("the folders dropped do not share a settings file ({1}; {2}): drop release folders "
                                 "that lie side by side, or use create --base OLD NEW",
                                 said(folders[0], file), said(folder, beside)));
  }
  plan::SettingsFile found;
  found.path = file;
  if (!file.empty()) found.read = settings::Read(file);
  return found;
}

bool IsSubcommand(const std::string& word) {
  for (const Subcommand& subcommand : Subcommands()) {
    if (word == subcommand.name) return true;
  }
  return false;
}

// The nearest subcommand to a mistyped word: a word a publisher may use for
// it, else one or two letters off.
std::string NearestSubcommand(const std::string& typed) {
  std::string word;
  for (char c : typed) word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, const char*> kSynonyms[] = {
      {"pack", "create"},  {"make", "create"},     {"build", "create"},   {"new", "create"},
      {"ls", "list"},      {"show", "list"},       {"check", "verify"},   {"test", "verify"},
      {"unpack", "extract"}, {"sum", "checksum"},  {"hash", "checksum"},  {"help", "--help"},
      {"version", "--version"}};
  for (const auto& [synonym, subcommand] : kSynonyms) {
    if (word == synonym) return subcommand;
  }
  // Edits to turn one into the other, a swap of neighbours counting as one.
  auto distance = [](const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      for (size_t j = 1; j <= b.size(); ++j) {
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
        if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
    return d[a.size()][b.size()];
  };
  std::string nearest;
  size_t best = 3;  // more than two edits away is another word
  for (const Subcommand& subcommand : Subcommands()) {
    size_t edits = distance(word, subcommand.name);
    if (edits < best && edits < std::strlen(subcommand.name)) {
      best = edits;
      nearest = subcommand.name;
    }
  }
  return nearest;
}

}  // namespace

bool IsDrop(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return false;
  if (IsSubcommand(arguments[1])) return false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || argument[0] == '-') return false;
    host::FileFacts facts;
    if (!host::FactsOfPath(argument, true, &facts) || facts.kind != host::Kind::Folder) return false;
  }
  return true;
}

std::string NotACommandLine(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2 || arguments[1].empty() || arguments[1][0] == '-') return "";
  if (IsSubcommand(arguments[1])) return "";
  size_t folders = 0;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!argument.empty() && argument[0] == '-') {
      return Say("{1}: options go with a subcommand, as in updpack create -o OUT [options] FOLDER; a drop is one "
                 "or two folders alone",
                 argument);
    }
    host::FileFacts facts;
    if (!host::FactsOfPath(argument, true, &facts)) {
      if (i > 1) return Say("{1}: no such file or folder", argument);
      std::string nearest = NearestSubcommand(argument);
      if (nearest.empty()) {
        return Say("{1}: not a subcommand, nor a file or folder (updpack --help shows every form)", argument);
      }
      return Say("{1}: not a subcommand, nor a file or folder; did you mean updpack {2}? (updpack --help shows every "
                 "form)",
                 argument, nearest);
    }
    if (facts.kind != host::Kind::Folder) {
      return Say("{1}: not a folder: drop a folder, or the folders of two releases (old and new); to pack files, use "
                 "updpack create -o OUT FILE...",
                 argument);
    }
    ++folders;
  }
  return Say("{1} folders: drop one folder, or the folders of two releases (old and new); to pack the files of "
             "several, use updpack create -o OUT FOLDER...",
             std::to_string(folders));
}

int DropCommand(const std::vector<std::string>& arguments) {
  std::vector<fs::path> folders;
  for (const std::string& argument : arguments) folders.push_back(Folder(argument));
  if (folders.size() == 1) return DropOne(folders[0]);
  // The settings first: what they exclude has no say in which release is
  // older, as it has none in what is packed.
  plan::SettingsFile file = SettingsBesideAll(folders);
  std::vector<std::string> excludes = file.read.exclude ? *file.read.exclude : std::vector<std::string>();
  // Oldest first, each folder placed by the same rule as a pair is ordered.
  std::vector<Dropped> releases;
  const char* why = "";
  for (const fs::path& folder : folders) {
    Dropped dropped = DroppedFolder(folder, excludes);
    size_t at = releases.size();
    for (; at > 0; --at) {
      Order order = OrderOf(releases[at - 1], dropped);
      if (order.base.empty()) {
        Complain("", Say("cannot tell which release is older: neither the names of {1} and {2} (as versions) nor the "
                         "times of their newest files tell; use create -o OUT --base OLD NEW",
                         releases[at - 1].folder.u8string(), folder.u8string()));
        return kExitUsage;
      }
      why = order.why;
      if (order.base == releases[at - 1].folder) break;
    }
    releases.insert(releases.begin() + static_cast<std::ptrdiff_t>(at), dropped);
  }
  plan::Request given;
  for (size_t i = 0; i + 1 < releases.size(); ++i) given.bases.push_back(releases[i].folder.u8string());
  given.inputs = {releases.back().folder.u8string()};
  plan::Request create = plan::BuildRequest(given, file);
  NoteSettings(create, {});
  if (create.output.empty()) create.output = UpdateBeside(releases.back().folder);
  std::string bases = ShownList(create.bases);
  if (create.bases.size() == 1) {
    host::Write(stdout, Say("the update from {1} (the base: {2}) to {3}, into {4}\n", bases, Tr(why),
                            ShownText(create.inputs[0]), ShownText(create.output)));
  } else {
    host::Write(stdout,
                Say("the update from each of {1} (the bases, older by their names or their files) to {2}, into {3}\n",
                    bases, ShownText(create.inputs[0]), ShownText(create.output)));
  }
  return CreateCommand(create, {});
}
