// The subcommands of updpack as one table: each one's name, its line of
// help, and the set-up of its options. The command line, the help and the
// guess at a mistyped word all read it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// Runs a subcommand once its options are parsed; returns the exit status.
using Handler = std::function<int()>;

struct Subcommand {
  const char* name;
  const char* help;  // in English, shown through Tr
  // Adds the subcommand's options, footer included, to command, and gives
  // the handler that runs it with what they parse into.
  Handler (*setUp)(CLI::App* command);
  bool json;  // takes --json
};

// In the order the help lists them.
const std::vector<Subcommand>& Subcommands();

// Whether arguments (the program's name first, --lang taken out) ask a
// subcommand for its JSON report, --json before any "--". Such a run is
// machine output: it speaks English throughout, its refusals and the
// system's texts too, and is chosen so before anything is said.
bool AsksForJson(const std::vector<std::string>& arguments);

// create's options, in a file of their own for their number.
Handler SetUpCreate(CLI::App* create);

// The exit statuses as every subcommand's help ends, in English: shown
// through Tr.
extern const char kExitStatuses[];
