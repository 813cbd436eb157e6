// The subcommands of updpack. Each returns the process exit status; problems
// are reported as one line on standard error.
#pragma once

#include <string>
#include <vector>

#include "tools/plan/request.h"

// Exit statuses, as the README lists them.
const int kExitOk = 0;
const int kExitFailure = 1;  // the file is damaged, refused or would not install
const int kExitUsage = 2;    // bad command line

// How a create runs, beside what it builds.
struct CreateRun {
  std::string stub;     // empty: the updater.exe found beside the tool
  bool quiet = false;
  bool dryRun = false;  // decide and report, write nothing
  bool json = false;    // the report as one JSON document
};

int CreateCommand(const plan::Request& request, const CreateRun& run);
// The note that names the settings file a request took values from.
void NoteSettings(const plan::Request& request, const CreateRun& run);
// Folders dropped onto the tool: arguments (the program first) are one or
// two folders and nothing else.
bool IsDrop(const std::vector<std::string>& arguments);
int DropCommand(const std::vector<std::string>& folders);
// For arguments that start with neither an option nor a subcommand and are
// no drop: the one line that says what to do instead. Empty otherwise.
std::string NotACommandLine(const std::vector<std::string>& arguments);
int ListCommand(const std::string& path, bool json);
int VerifyCommand(const std::string& path, bool json);
int ExtractCommand(const std::string& path, const std::string& dir);
// What the updater would do to folder as its install folder; writes nothing.
int PreviewCommand(const std::string& path, const std::string& folder, bool json);
int ChecksumCommand(const std::vector<std::string>& paths);

