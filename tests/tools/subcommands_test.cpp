// A JSON run is told from the command line before anything is said: the
// subcommands that take --json, and only they, make a run English.
#include "tools/updpack/subcommands.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace {

// Each table entry is registered on a fresh CLI11 subcommand and set up. The entry's json flag
// must then agree with whether its setUp added a --json option, for which get_option_no_throw
// returns nullptr when it is absent.
TEST(SubcommandsTest, TheTableSaysWhichTakeJson) {
  CLI::App app;
  for (const Subcommand& subcommand : Subcommands()) {
    CLI::App* command = app.add_subcommand(subcommand.name, subcommand.help);
    subcommand.setUp(command);
    EXPECT_EQ(subcommand.json, command->get_option_no_throw("--json") != nullptr) << subcommand.name;
  }
}

// A full argument vector, program name first, and whether it asks for JSON.
struct JsonCase {
  std::vector<std::string> arguments;
  bool json;
};

// --json counts anywhere after a subcommand that takes it, even after an option value or a leading
// -h. It does not count after "--", after a subcommand without --json, or with no subcommand at
// all.
TEST(SubcommandsTest, AsksForJson) {
  const JsonCase cases[] = {
      {{"updpack", "list", "--json", "a.exe"}, true},
      {{"updpack", "list", "a.exe", "--json"}, true},
      {{"updpack", "list", "--json"}, true},
      {{"updpack", "-h", "preview", "a.exe", "game", "--json"}, true},
      {{"updpack", "create", "-o", "x.exe", "--json", "1.01"}, true},
      {{"updpack", "list", "a.exe"}, false},
      {{"updpack", "list", "--", "--json"}, false},
      {{"updpack", "checksum", "--json"}, false},
      {{"updpack", "extract", "a.exe", "dir", "--json"}, false},
      {{"updpack", "1.00", "1.01", "--json"}, false},
      {{"updpack", "--json"}, false},
      {{"updpack"}, false},
  };
  for (const JsonCase& c : cases) {
    std::string line;
    // Joins the arguments with spaces, only to name the failing case.
    for (const std::string& argument : c.arguments) line += argument + " ";
    EXPECT_EQ(c.json, AsksForJson(c.arguments)) << line;
  }
}

}  // namespace
