#include "tools/plan/exclude_globs.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* glob;
  const char* path;
  bool isFolder;
  bool matches;
};

// The forms publishers write, each with what it must and must not leave out.
const Case kCases[] = {
    {"save/", "save", true, true},            // a folder with its trailing '/'
    {"save/", "save", false, false},          // ... and not a file of that name
    {"save\\", "save", true, true},           // as written on Windows
    {"save/", "data/save", true, true},       // a name alone: at any depth
    {"Save/", "save", true, true},            // letter case, as Windows finds files
    {"data\\*.tmp", "data/x.tmp", false, true},
    {"data\\*.tmp", "other/data/x.tmp", false, false},  // a path: from the top
    {"data/*.tmp", "data/x.dat", false, false},
    {"*.log", "top.log", false, true},
    {"*.log", "logs/deep/run.log", false, true},
    {"**/*.log", "run.log", false, true},     // "**/" may stand for no folder
    {"**/*.log", "a/b/run.log", false, true},
    {"data/**", "data/a/b", false, true},
    {"data/**", "database", false, false},
    {"./save/", "save", true, true},
    {"/save/", "data/save", true, false},     // anchored at the top
    {"a?c.dat", "abc.dat", false, true},
    {"[ab]*.dat", "b1.dat", false, true},
    {"[!ab]*.dat", "b1.dat", false, false},
    {"[ab", "[ab", false, true},              // an open class is a '['
};

TEST(ExcludeGlobsTest, MatchesTheFormsPublishersWrite) {
  for (const Case& c : kCases) {
    ExcludeGlobs globs({c.glob});
    EXPECT_EQ(c.matches, globs.Matches(c.path, c.isFolder)) << c.glob << " on " << c.path;
  }
}

TEST(ExcludeGlobsTest, SaysWhichGlobsMatchedNothing) {
  ExcludeGlobs globs({"save/", "*.tmp", "nothing/"});
  globs.Matches("save", true);
  globs.Matches("a.tmp", false);
  globs.Matches("save.tmp", true);
  EXPECT_EQ(std::vector<std::string>{"nothing/"}, globs.Unused());
}

}  // namespace
