#include "tools/base/shown_text.h"

#include <gtest/gtest.h>

namespace {

using base::ShownText;

// "表.dat ¥ 😀" in UTF-8, spelled out: the tests are compiled for Shift_JIS.
const char kUtf8[] = "\xe8\xa1\xa8.dat \xc2\xa5 \xf0\x9f\x98\x80";

struct Shown {
  const char* name;
  std::string text;
  std::string shown;
};

void PrintTo(const Shown& c, std::ostream* os) { *os << c.name; }

class ShownTextTest : public ::testing::TestWithParam<Shown> {};

TEST_P(ShownTextTest, EscapesWhatATerminalWouldActOn) {
  EXPECT_EQ(GetParam().shown, ShownText(GetParam().text));
  EXPECT_EQ(GetParam().shown, ShownText(GetParam().shown)) << "escaping twice changes more";
}

INSTANTIATE_TEST_SUITE_P(Cases, ShownTextTest,
                         ::testing::Values(Shown{"PrintableAscii", "Data\\x.pak ~", "Data\\x.pak ~"},
                                           Shown{"Escape", "\x1b[8mhidden", "\\x1B[8mhidden"},
                                           Shown{"NewlineAndNul", std::string("a\nb\0", 4), "a\\x0Ab\\x00"},
                                           Shown{"Delete", "a\x7f", "a\\x7F"},
                                           Shown{"C1ControlCsi", "a\xc2\x9b" "2J", "a\\xC2\\x9B2J"},
                                           Shown{"Utf8Kept", kUtf8, kUtf8},
                                           Shown{"NoBreakSpaceKept", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
                                           Shown{"LoneShiftJisBytes", "\x95\\.dat", "\\x95\\.dat"},
                                           Shown{"CutCharacter", "\xe8\xa1", "\\xE8\\xA1"},
                                           Shown{"Overlong", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
                                           Shown{"Surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
