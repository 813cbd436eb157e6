/*
 * Checks two text helpers: ShownText escaping and the PadToWidth and PadLeft column padding. Both
 * are run as gtest value-parameterized suites over tables of cases, and each case carries its own
 * name. The name is used both as the test's name and in failure messages. The expected strings are
 * written as hex escapes so that the bytes do not depend on the source encoding.
 */
#include "tools/base/shown_text.h"

#include <gtest/gtest.h>

#include "tools/base/printing.h"

namespace {

using base::ShownText;

// "表.dat ¥ 😀" in UTF-8, spelled out: the tests are compiled for Shift_JIS.
const char kUtf8[] = "\xe8\xa1\xa8.dat \xc2\xa5 \xf0\x9f\x98\x80";

// One escaping case: text is the input, shown is what ShownText must return for it.
struct Shown {
  const char* name;
  std::string text;
  std::string shown;
};

// gtest prints a parameter through PrintTo in failure messages, so a failing case is named rather
// than dumped as raw bytes.
void PrintTo(const Shown& c, std::ostream* os) { *os << c.name; }

class ShownTextTest : public ::testing::TestWithParam<Shown> {};

TEST_P(ShownTextTest, EscapesWhatATerminalWouldActOn) {
  EXPECT_EQ(GetParam().shown, ShownText(GetParam().text));
  // The escaped form must map to itself: a backslash, x and hex digits are all printable ASCII and
  // kept, so a second pass finds nothing to escape.
  EXPECT_EQ(GetParam().shown, ShownText(GetParam().shown)) << "escaping twice changes more";
}

// The generator turns each case's name into the test's name, so every name must be unique and may
// use only letters, digits and underscores. "CutCharacter" keeps two bytes of a three-byte lead,
// so both are escaped. "LoneShiftJisBytes" shows that 0x95 is escaped while the backslash after it
// is kept as is.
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

// Columns line up on a terminal: a Japanese character (three bytes) takes
// two columns, a half-width katakana (three bytes) and a Latin letter one.
struct Padded {
  // Used only as the test's name.
  const char* name;
  std::string text;
  // The target in terminal columns, not in bytes.
  size_t width;
  std::string right;  // PadToWidth
  std::string left;   // PadLeft
};

void PrintTo(const Padded& c, std::ostream* os) { *os << c.name; }

class PaddingTest : public ::testing::TestWithParam<Padded> {};

// In "CutCharacterAtTheEnd", a and b count one column each. The lead byte 0xE5 then needs three
// bytes but only two remain, so counting stops at 2 columns and two spaces fill up to 4. In
// "AlreadyWider", three three-byte characters count as 6 columns, which is more than 5, so the
// text comes back unchanged.
TEST_P(PaddingTest, FillsToTheDisplayWidth) {
  EXPECT_EQ(GetParam().right, PadToWidth(GetParam().text, GetParam().width));
  EXPECT_EQ(GetParam().left, PadLeft(GetParam().text, GetParam().width));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaddingTest,
    ::testing::Values(Padded{"Latin", "name", 6, "name  ", "  name"},
                      Padded{"Wide", "\xe5\x90\x8d\xe5\x89\x8d", 6, "\xe5\x90\x8d\xe5\x89\x8d  ",
                             "  \xe5\x90\x8d\xe5\x89\x8d"},  // 名前
                      Padded{"HalfWidthKana", "\xef\xbd\xb1", 3, "\xef\xbd\xb1  ", "  \xef\xbd\xb1"},
                      Padded{"AlreadyWider", "\xe7\x95\xaa\xe5\x8f\xb7\xe7\x95\xaa", 5,
                             "\xe7\x95\xaa\xe5\x8f\xb7\xe7\x95\xaa", "\xe7\x95\xaa\xe5\x8f\xb7\xe7\x95\xaa"},
                      Padded{"CutCharacterAtTheEnd", "ab\xe5\x90", 4, "ab\xe5\x90  ", "  ab\xe5\x90"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
