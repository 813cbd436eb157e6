// One request, whichever way it is asked: create's command line, the
// settings file alone, or the two together, the line's values winning.
#include "tools/plan/request.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "tools/updpack/create_options.h"

namespace {

// Every field that says what is built; where each value came from
// (settingsFile, the origins) is checked apart.
void ExpectSameRequest(const plan::Request& a, const plan::Request& b) {
  EXPECT_EQ(a.inputs, b.inputs);
  EXPECT_EQ(a.bases, b.bases);
  EXPECT_EQ(a.excludes, b.excludes);
  EXPECT_EQ(a.output, b.output);
  EXPECT_EQ(a.sign, b.sign);
  EXPECT_EQ(a.verificationList, b.verificationList);
  EXPECT_EQ(a.stub.icon, b.stub.icon);
  EXPECT_EQ(a.stub.elevate, b.stub.elevate);
  const game::GameOptions &x = a.stub.game, &y = b.stub.game;
  EXPECT_EQ(x.brand, y.brand);
  EXPECT_EQ(x.title, y.title);
  EXPECT_EQ(x.caption, y.caption);
  EXPECT_EQ(x.updaterMutex, y.updaterMutex);
  EXPECT_EQ(x.gameMutex, y.gameMutex);
  const pe::VersionChoices &v = a.stub.version, &w = b.stub.version;
  EXPECT_EQ(v.fileVersion, w.fileVersion);
  EXPECT_EQ(v.productVersion, w.productVersion);
  EXPECT_EQ(v.productName, w.productName);
  EXPECT_EQ(v.company, w.company);
  EXPECT_EQ(v.description, w.description);
  EXPECT_EQ(v.copyright, w.copyright);
}

class RequestTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, system(("mkdir " + dir_.Path("1.02")).c_str()));
    WriteText(dir_.Path("1.02/game.ini"), "x");
  }

  // The request create makes of its arguments (those after "create").
  plan::Request Run(std::vector<std::string> arguments) {
    CLI::App app;
    CLI::App* create = app.add_subcommand("create");
    plan::Request made;
    Handler handler = SetUpCreateWith(create, [&](const CreateLine& line) { return RequestOf(line, &made); });
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    reversed.push_back("create");
    app.parse(reversed);
    EXPECT_EQ(0, handler());
    return made;
  }

  std::string Settings() const { return dir_.Path("updpack.toml"); }

  TempDir dir_;
};

const char kSettings[] =
    "exclude = [\"save/\", \"*.log\"]\n"
    "output = \"out_{new}.exe\"\n"
    "bases = [\"0.90\", \"1.00\"]\n"
    "sign = \"signer {}\"\n"
    "icon = \"game.ico\"\n"
    "elevate = true\n"
    "[game]\n"
    "brand = \"B\"\n"
    "title = \"T\"\n"
    "caption = \"C\"\n"
    "updater_mutex = \"UM\"\n"
    "game_mutex = \"GM\"\n"
    "[version]\n"
    "file_version = \"1.2.3.4\"\n"
    "product_version = \"5.6\"\n"
    "product_name = \"PN\"\n"
    "company = \"CO\"\n"
    "description = \"DE\"\n"
    "copyright = \"CR\"\n";

TEST_F(RequestTest, CommandLineSettingsFileAndBothMakeOneRequest) {
  // Without a settings file beside the release: the command line alone.
  plan::Request line = Run({"-o", dir_.Path("out_1.02.exe"), "--base", dir_.Path("0.90"), "--base",
                            dir_.Path("1.00"), "--exclude", "save/", "--exclude", "*.log", "--sign", "signer {}",
                            "--icon", dir_.Path("game.ico"), "--elevate", "--brand", "B", "--title", "T",
                            "--caption", "C", "--updater-mutex", "UM", "--game-mutex", "GM", "--file-version",
                            "1.2.3.4", "--product-version", "5.6", "--product-name", "PN", "--company", "CO",
                            "--description", "DE", "--copyright", "CR", dir_.Path("1.02")});
  EXPECT_EQ("", line.settingsFile);
  EXPECT_TRUE(line.stub.game.origins.empty());

  // The settings file beside the release: its paths are relative to it, and
  // {new} is the release folder's name.
  WriteText(Settings(), kSettings);
  plan::Request file = Run({dir_.Path("1.02")});
  EXPECT_EQ(Settings(), file.settingsFile);
  EXPECT_EQ(Settings() + ":8: game.brand", file.stub.game.Origin("--brand"));
  ExpectSameRequest(line, file);

  // Half on the command line, the rest from the file; a value given in both
  // is the command line's.
  std::string both = kSettings;
  auto replace = [&both](const std::string& from, const std::string& to) { both.replace(both.find(from), from.size(), to); };
  replace("company = \"CO\"", "company = \"XX\"");
  replace("exclude = [\"save/\", \"*.log\"]", "exclude = [\"*.bak\"]");
  WriteText(Settings(), both);
  plan::Request mixed = Run({"--exclude", "save/", "--exclude", "*.log", "--company", "CO", "--brand", "B",
                             "--title", "T", "--icon", dir_.Path("game.ico"), "-o", dir_.Path("out_1.02.exe"),
                             dir_.Path("1.02")});
  EXPECT_EQ(Settings(), mixed.settingsFile);
  EXPECT_EQ(0u, mixed.stub.game.origins.count("--brand"));
  EXPECT_EQ(1u, mixed.stub.game.origins.count("--caption"));
  ExpectSameRequest(line, mixed);
}

TEST_F(RequestTest, ConfigNamesTheFileAndNoVerifyLeavesTheListOut) {
  std::string elsewhere = dir_.Path("1.02/../other.toml");
  WriteText(dir_.Path("other.toml"), "output = \"x_update.exe\"\n");
  plan::Request request = Run({"--config", elsewhere, "--no-verify", dir_.Path("1.02/game.ini")});
  EXPECT_EQ(elsewhere, request.settingsFile);
  EXPECT_EQ(dir_.Path("1.02/../x_update.exe"), request.output);
  EXPECT_FALSE(request.verificationList);
  EXPECT_EQ(std::vector<std::string>{dir_.Path("1.02/game.ini")}, request.inputs);
}

TEST_F(RequestTest, NewInTheOutputNeedsOneReleaseFolder) {
  WriteText(dir_.Path("other.toml"), "output = \"{new}_update.exe\"\n");
  EXPECT_THROW(Run({"--config", dir_.Path("other.toml"), dir_.Path("1.02/game.ini")}), std::runtime_error);
}

}  // namespace
