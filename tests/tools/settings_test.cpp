// The settings file read into its value: each key to its own field.
#include "tools/settings/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

// Every key set, each to a value no other key has.
const char kEveryKey[] =
    "exclude = [\"save/\", \"*.log\"]\n"          // 1
    "output = \"out_{new}.exe\"\n"                // 2
    "bases = [\"0.90\", \"1.00\"]\n"              // 3
    "sign = \"signer {}\"\n"                      // 4
    "icon = \"game.ico\"\n"                       // 5
    "elevate = true\n"                            // 6
    "[game]\n"                                    // 7
    "brand = \"B\"\n"                             // 8
    "title = \"T\"\n"                             // 9
    "caption = \"C\"\n"                           // 10
    "updater_mutex = \"UM\"\n"                    // 11
    "game_mutex = \"GM\"\n"                       // 12
    "[version]\n"                                 // 13
    "file_version = \"1.2.3.4\"\n"                // 14
    "product_version = \"5.6\"\n"                 // 15
    "product_name = \"PN\"\n"                     // 16
    "company = \"CO\"\n"                          // 17
    "description = \"DE\"\n"                      // 18
    "copyright = \"CR\"\n";                       // 19

// Checks each value and, for the game and version keys, the origin recorded under the matching
// command-line option.
TEST(SettingsTest, EachKeyFillsItsOwnField) {
  TempDir dir;
  std::string file = dir.Path("updpack.toml");
  WriteText(file, kEveryKey);
  settings::Settings read = settings::Read(file);
  EXPECT_EQ(read.exclude, (std::vector<std::string>{"save/", "*.log"}));
  EXPECT_EQ(read.output, "out_{new}.exe");
  // outputLine is the 1-based line of the output key, the second line of kEveryKey.
  EXPECT_EQ(read.outputLine, 2u);
  EXPECT_EQ(read.bases, (std::vector<std::string>{"0.90", "1.00"}));
  EXPECT_EQ(read.sign, "signer {}");
  EXPECT_EQ(read.icon, "game.ico");
  EXPECT_EQ(read.elevate, true);
  // The rows hold references into read, so each one names a field, the origins map it belongs to
  // and the option used to look it up there.
  struct Expected {
    const std::string& value;
    const char* wanted;
    const std::map<std::string, std::string>& origins;
    const char* option;
    const char* origin;  // after "FILE:"
  };
  // Origins are kept in each section's own map, so the game and version rows search different
  // maps.
  const game::GameOptions& g = read.game;
  const pe::VersionChoices& v = read.version;
  const Expected expected[] = {
      {g.brand, "B", g.origins, "--brand", "8: game.brand"},
      {g.title, "T", g.origins, "--title", "9: game.title"},
      {g.caption, "C", g.origins, "--caption", "10: game.caption"},
      {g.updaterMutex, "UM", g.origins, "--updater-mutex", "11: game.updater_mutex"},
      {g.gameMutex, "GM", g.origins, "--game-mutex", "12: game.game_mutex"},
      {v.fileVersion, "1.2.3.4", v.origins, "--file-version", "14: version.file_version"},
      {v.productVersion, "5.6", v.origins, "--product-version", "15: version.product_version"},
      {v.productName, "PN", v.origins, "--product-name", "16: version.product_name"},
      {v.company, "CO", v.origins, "--company", "17: version.company"},
      {v.description, "DE", v.origins, "--description", "18: version.description"},
      {v.copyright, "CR", v.origins, "--copyright", "19: version.copyright"},
  };
  // Each origin is the file path, a colon, the key's line and its section.key; for brand this is
  // the path followed by ":8: game.brand".
  for (const Expected& e : expected) {
    EXPECT_EQ(e.value, e.wanted) << e.option;
    auto origin = e.origins.find(e.option);
    ASSERT_NE(origin, e.origins.end()) << e.option;
    EXPECT_EQ(origin->second, file + ":" + e.origin);
  }
  // These exact sizes show that only the five game keys and six version keys record origins; the
  // top-level keys add nothing to these maps.
  EXPECT_EQ(g.origins.size(), 5u);
  EXPECT_EQ(v.origins.size(), 6u);
}

}  // namespace
