// The plan of an update: for several bases, in the reader's language (the
// JSON's detail keeps its English words while the decision lines show the
// translation, their columns counted in display width); and the updater's
// rules on names and counts, held once, where the plan is made.
#include "tools/plan/plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <string>

#include "support/test_files.h"
#include "tools/updpack/plan_report.h"
#include "tools/messages/messages.h"

namespace {

// A catalogue of full-width words, each two columns a character. The texts
// are UTF-8 as a catalogue's are (u8: the build's own literals are CP932).
const char* Japanese(const char* english) {
  static const std::map<std::string, std::string> catalogue = {
      {"new", u8"新規"},
      {"changed", u8"置き換え"},
      {"excluded", u8"除外"},
      {"removed (stays on players' machines)", u8"削除（PC に残ります）"},
      {"(new to {1})", u8"（{1} では新規）"},
      {"(from {1})", u8"（{1} のファイルを置き換え）"},
      {"(new to {1}; from {2})", u8"（{1} では新規、{2} のファイルを置き換え）"},
      {"(new to {1}; same in {2})", u8"（{1} では新規、{2} とは内容が同じ）"},
      {"(from {1}; same in {2})", u8"（{1} のファイルを置き換え、{2} とは内容が同じ）"},
      {"(in {1})", u8"（{1} にあり）"},
  };
  auto found = catalogue.find(english);
  return found == catalogue.end() ? nullptr : found->second.c_str();
}

class PlanTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* release : {"1.00", "1.01", "1.02"}) Folder(release);
    Write("1.00/chg.dat", "a");
    Write("1.01/chg.dat", "a");
    Write("1.02/chg.dat", "a2");
    Write("1.00/same.dat", "b");
    Write("1.01/same.dat", "b1");
    Write("1.02/same.dat", "b");
    Write("1.01/new1.dat", "c");
    Write("1.02/new1.dat", "c");
    Write("1.02/new2.dat", "d");
    Write("1.01/newchg.dat", "e");
    Write("1.02/newchg.dat", "e2");
    Write("1.00/gone.dat", "old");
    Write("1.02/debug.log", "log");
    options_.bases = {dir_.Path("1.00"), dir_.Path("1.01")};
    options_.inputs = {dir_.Path("1.02")};
    options_.excludes = {"*.log"};
  }
  void TearDown() override { SetTranslator(nullptr); }

  void Folder(const std::string& name) { std::filesystem::create_directory(dir_.Path(name)); }
  void Write(const std::string& name, const std::string& text) { WriteText(dir_.Path(name), text); }

  TempDir dir_;
  plan::Request options_;
};

TEST_F(PlanTest, DetailIsWordedInTheChosenLanguage) {
  struct Expected {
    const char* path;
    plan::Change change;
    const char* english;
    const char* japanese;
  };
  const Expected expected[] = {
      {"chg.dat", plan::Change::Changed, "(from 1.00, 1.01)", u8"（1.00, 1.01 のファイルを置き換え）"},
      {"debug.log", plan::Change::Excluded, "", ""},
      {"gone.dat", plan::Change::Removed, "(in 1.00)", u8"（1.00 にあり）"},
      {"new1.dat", plan::Change::New, "(new to 1.00; same in 1.01)", u8"（1.00 では新規、1.01 とは内容が同じ）"},
      {"new2.dat", plan::Change::New, "(new to 1.00, 1.01)", u8"（1.00, 1.01 では新規）"},
      {"newchg.dat", plan::Change::Changed, "(new to 1.00; from 1.01)",
       u8"（1.00 では新規、1.01 のファイルを置き換え）"},
      {"same.dat", plan::Change::Changed, "(from 1.01; same in 1.00)",
       u8"（1.01 のファイルを置き換え、1.00 とは内容が同じ）"},
  };
  SetTranslator(Japanese);
  plan::Plan plan = plan::MakePlan(options_);
  ASSERT_EQ(plan.decisions.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(plan.decisions[i].path, expected[i].path);
    EXPECT_EQ(plan.decisions[i].change, expected[i].change);
    EXPECT_EQ(DecisionDetail(plan.decisions[i], Reader::Person), expected[i].japanese);
    // As a JSON document words it: English whatever the language.
    EXPECT_EQ(DecisionDetail(plan.decisions[i], Reader::Program), expected[i].english);
  }
}

TEST_F(PlanTest, TranslatedDecisionWordsKeepThePathsInOneColumn) {
  SetTranslator(Japanese);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(ShowPlan(plan::MakePlan(options_), false));
  testing::internal::GetCapturedStderr();
  // Each word padded to 8 columns, a full-width character taking two.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            u8"置き換え  chg.dat   （1.00, 1.01 のファイルを置き換え）\n"
            u8"除外      debug.log\n"
            u8"削除（PC に残ります）  gone.dat   （1.00 にあり）\n"
            u8"新規      new1.dat   （1.00 では新規、1.01 とは内容が同じ）\n"
            u8"新規      new2.dat   （1.00, 1.01 では新規）\n"
            u8"置き換え  newchg.dat   （1.00 では新規、1.01 のファイルを置き換え）\n"
            u8"置き換え  same.dat   （1.01 のファイルを置き換え、1.00 とは内容が同じ）\n");
}

// Names the updater or Windows cannot take, and more files than fit, are
// refused where the plan is made, with the file's path; nothing is packed.
TEST(PlanRules, RefusesWhatTheUpdaterCannotTake) {
  struct Case {
    const char* label;
    std::vector<std::string> files;
    const char* problem;
  };
  std::vector<std::string> many;
  for (int i = 0; i < 24; ++i) many.push_back("e" + std::to_string(i));
  const Case cases[] = {
      {"NameOf16Bytes", {"0123456789abcdef"}, "is 16 bytes long in Shift_JIS, at most 15 fit"},
      {"SameNameOtherCase", {"Data.pak", "DATA.PAK"}, "the same entry name as"},
      {"NameOfTheList", {"FWN.HVL"}, "named like the verification list fwn.hvl"},
      {"DeviceName", {"Aux.txt"}, "the updater refuses: it names a device"},
      {"WithDrive", {"C:x.dll"}, "the updater refuses: it holds ':'"},
      {"ControlByte", {"\x1b[8m"}, "the updater refuses: it holds a control character"},
      {"TwentyFourBesidesTheList", many, "too many files: 24, at most 23 fit besides the verification list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    for (const std::string& name : c.files) WriteText(dir.Path(name), name);
    plan::Request request;
    request.inputs = {dir.path()};
    plan::Plan plan = plan::MakePlan(request);
    ASSERT_FALSE(plan.problems.empty());
    bool found = false;
    for (const std::string& problem : plan.problems) found = found || problem.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << plan.problems[0];
  }
}

}  // namespace
