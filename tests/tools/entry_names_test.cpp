/*
 * Tests the entry-name rules row by row. StoredNameOf converts a UTF-8 path written with '/' into
 * the stored Shift_JIS form joined by '\' and reports its first fault. CheckStored judges bytes
 * that are already stored, and Describe turns either kind of fault into the text that is shown.
 * Each NameCase row gives the expected fault and its words, and for a StoredNameOf row that
 * passes, the stored bytes too. Separate tests cover CaseTwins, which reports a later name equal
 * to an earlier one but for case, and TooMany, which words the limit on the number of entries.
 */
#include "tools/names/entry_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using names::CaseTwins;
using names::CheckStored;
using names::Describe;
using names::Fault;
using names::NameFault;
using names::StoredNameOf;

// Every kUpdaterRefuses text starts with this prefix, and each row appends its own reason, so a
// change to the prefix reaches all of those rows at once.
const char kRefused[] = "the name is one the updater refuses: ";

// One row for either parameterised suite; CheckStoredTest never reads stored, so its rows leave it
// empty.
struct NameCase {
  const char* label;
  std::string name;    // UTF-8 path with '/' for StoredNameOf; stored bytes for CheckStored
  Fault fault;
  std::string words;   // Describe's text; empty when the name passes
  std::string stored;  // StoredNameOf: the stored form of a name that passes
};

// gtest prints a failing row by its label rather than as raw struct bytes, which for Shift_JIS
// names would be unreadable.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

// Names found on the publisher's disk, as create turns them into entries.
class StoredNameOfTest : public ::testing::TestWithParam<NameCase> {};

// The fault and its words are checked for every row, but the stored form only when the name
// passes, because a row with a fault carries no stored form to compare.
TEST_P(StoredNameOfTest, GivesTheFaultInItsWords) {
  const NameCase& c = GetParam();
  std::string stored;
  NameFault fault = StoredNameOf(c.name, &stored);
  EXPECT_EQ(c.fault, fault.fault);
  EXPECT_EQ(c.words, Describe(fault));
  if (c.fault == Fault::kNone) {
    EXPECT_EQ(c.stored, stored);
  }
}

// The lambda at the end names each generated test after its label, so labels must stay unique
// identifiers. The length rows trace the limit: seven 表 at two bytes each plus 'x' make 15 bytes
// and fit, eight 表 make 16 and fail, and data/sub/bbb.dat fails at 16 because both backslashes
// count.
INSTANTIATE_TEST_SUITE_P(
    Names, StoredNameOfTest,
    ::testing::Values(
        NameCase{"Plain", "arc01.pak", Fault::kNone, "", "arc01.pak"},
        NameCase{"FoldersJoinedByBackslash", "data/map/a.map", Fault::kNone, "", "data\\map\\a.map"},
        // 表 is 95 5C and ソ 83 5C: the 0x5C is a trail byte, part of the character.
        NameCase{"TrailByte5C", u8"表.dat", Fault::kNone, "", "\x95\x5C.dat"},
        NameCase{"TrailByte5CBeforeAFolder", u8"ソ/a", Fault::kNone, "", "\x83\x5C\\a"},
        // U+00A5 becomes a 0x5C of its own: a separator the UTF-8 name lacks.
        NameCase{"YenSignBecomesABackslash", u8"a¥b", Fault::kSeparator,
                 "the name holds '\\' once converted to Shift_JIS (code page 932), which Windows reads as a folder "
                 "separator",
                 ""},
        NameCase{"BackslashInAPart", "a\\b", Fault::kSeparator,
                 "the name holds '\\', which Windows reads as a folder separator", ""},
        NameCase{"Emoji", u8"😀.txt", Fault::kNoShiftJis, "the name cannot be written in Shift_JIS (code page 932)",
                 ""},
        NameCase{"Question", "data/a?b", Fault::kUpdaterRefuses,
                 std::string(kRefused) + "it holds '?', which Windows does not allow in file names", ""},
        NameCase{"Colon", "c:x", Fault::kUpdaterRefuses,
                 std::string(kRefused) + "it holds ':', which Windows does not allow in file names", ""},
        NameCase{"Device", "data/Con.txt", Fault::kUpdaterRefuses,
                 std::string(kRefused) + "it names a device such as CON, where nothing would be stored", ""},
        NameCase{"TrailingDot", "x.", Fault::kUpdaterRefuses,
                 std::string(kRefused) +
                     "a part of it ends in a dot or a space, which Windows drops: another file would be written "
                     "(\"..\" reaches the folder above)",
                 ""},
        NameCase{"ControlByte", "a\x01" "b", Fault::kUpdaterRefuses,
                 std::string(kRefused) + "it holds a control character", ""},
        NameCase{"FifteenBytesFit", u8"表表表表表表表x", Fault::kNone, "",
                 "\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5Cx"},
        NameCase{"SixteenBytesInShiftJis", u8"表表表表表表表表", Fault::kTooLong,
                 u8"the entry name \"表表表表表表表表\" is 16 bytes long in Shift_JIS, at most 15 fit", ""},
        NameCase{"FoldersCount", "data/sub/bbb.dat", Fault::kTooLong,
                 "the entry name \"data\\sub\\bbb.dat\" is 16 bytes long in Shift_JIS, at most 15 fit", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// Names as a package stores them, as list, verify, extract and preview read
// them and as the writer takes them.
class CheckStoredTest : public ::testing::TestWithParam<NameCase> {};

// Stored bytes are judged as given, with no conversion, so only the fault and its words are
// compared.
TEST_P(CheckStoredTest, GivesTheFaultInItsWords) {
  const NameCase& c = GetParam();
  NameFault fault = CheckStored(c.name);
  EXPECT_EQ(c.fault, fault.fault);
  EXPECT_EQ(c.words, Describe(fault));
}

// A 0x5C or 0x7C after a lead byte is read as a trail byte and passes, while the same byte
// standing alone is a separator or a forbidden '|'. A NUL gets its own fault, kNulByte, ahead of
// the other checks.
INSTANTIATE_TEST_SUITE_P(
    Names, CheckStoredTest,
    ::testing::Values(
        NameCase{"TrailByte5C", "\x95\x5C.dat", Fault::kNone, "", ""},
        NameCase{"TrailByte5CThenAFolder", "\x83\x5C\\a", Fault::kNone, "", ""},
        NameCase{"TrailByte7C", "\x81|.dat", Fault::kNone, "", ""},
        NameCase{"PipeOfItsOwn", "a|b", Fault::kUpdaterRefuses,
                 std::string(kRefused) + "it holds '|', which Windows does not allow in file names", ""},
        NameCase{"FromRoot", "\\x.dll", Fault::kUpdaterRefuses,
                 std::string(kRefused) + "it begins with a folder separator and would leave the install folder", ""},
        NameCase{"DoubledSeparator", "a\\\\b", Fault::kUpdaterRefuses,
                 std::string(kRefused) + "it or a part of it is empty (a doubled or trailing separator)", ""},
        NameCase{"Empty", "", Fault::kUpdaterRefuses,
                 std::string(kRefused) + "it or a part of it is empty (a doubled or trailing separator)", ""},
        NameCase{"UpOneLevel", "..\\x.dll", Fault::kUpdaterRefuses,
                 std::string(kRefused) +
                     "a part of it ends in a dot or a space, which Windows drops: another file would be written "
                     "(\"..\" reaches the folder above)",
                 ""},
        NameCase{"LineFeed", "a\nb", Fault::kUpdaterRefuses, std::string(kRefused) + "it holds a control character",
                 ""},
        NameCase{"Device", "Aux.txt", Fault::kUpdaterRefuses,
                 std::string(kRefused) + "it names a device such as CON, where nothing would be stored", ""},
        NameCase{"Nul", std::string("a\0b", 3), Fault::kNulByte, "the name holds a NUL byte", ""},
        NameCase{"SixteenBytes", "0123456789abcdef", Fault::kTooLong,
                 "the entry name \"0123456789abcdef\" is 16 bytes long in Shift_JIS, at most 15 fit", ""},
        // The updater takes a lead byte at the end as a character of its
        // own; the tools cannot read it as text.
        NameCase{"LoneLeadByteAtTheEnd", "x\x81", Fault::kNotShiftJis, "the name is not valid Shift_JIS", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// IsSafeEntryName returns 1 for x\x81, the very bytes CheckStored reports as kNotShiftJis above.
// The tools' refusal of that name is therefore their own and not one of the kUpdaterRefuses
// reasons.
TEST(CheckStored, LeavesToTheUpdaterWhatItAccepts) {
  EXPECT_EQ(1, IsSafeEntryName("x\x81"));
}

TEST(CaseTwins, NamesTheEarlierOfTwoNamesEqualButForCase) {
  CaseTwins taken;
  EXPECT_TRUE(taken.Take("A.txt", "new/A.txt").ok());
  EXPECT_TRUE(taken.Take("b.txt", "new/b.txt").ok());
  NameFault twin = taken.Take("a.TXT", "new/a.TXT");
  EXPECT_EQ(Fault::kCaseTwin, twin.fault);
  EXPECT_EQ("the same entry name as new/A.txt once letter case is ignored, as Windows ignores it", Describe(twin));
  // The updater folds bytewise, trail bytes too: ア (83 41) and ャ (83 61)
  // are one name to it.
  EXPECT_TRUE(taken.Take("\x83\x41", u8"ア").ok());
  EXPECT_EQ(Fault::kCaseTwin, taken.Take("\x83\x61", u8"ャ").fault);
}

// With the verification list the limit is 23 entries, and without it 24. At each limit no text is
// given; one more entry gives the message, using the noun as passed.
TEST(TooMany, SaysWhatFitsBesideTheListOrWithout) {
  EXPECT_EQ("", names::TooMany("files", 23, true));
  EXPECT_EQ("too many files: 24, at most 23 fit besides the verification list", names::TooMany("files", 24, true));
  EXPECT_EQ("", names::TooMany("files", 24, false));
  EXPECT_EQ("too many changed files: 25, at most 24 fit", names::TooMany("changed files", 25, false));
}

}  // namespace
