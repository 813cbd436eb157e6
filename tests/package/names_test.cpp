#include "package/names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  const char* label;
  std::string name;
  int safe;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class SafeEntryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeEntryNameTest, DecidesTheName) {
  EXPECT_EQ(GetParam().safe, IsSafeEntryName(GetParam().name.c_str()));
}

const NameCase kNameCases[] = {
    {"Plain", "arc01.pak", 1},
    {"InSubfolder", "data\\arc01.pak", 1},
    {"ShiftJisWithTrailBackslash", "\x95\\\x83\x41.dat", 1},
    // Control bytes: a line feed would add a line of its own to uninst.lst.
    {"LineFeed", "a\nb.dat", 0},
    {"CarriageReturn", "a.dat\r", 0},
    {"Byte01", "\x01" "a.dat", 0},
    {"Byte1F", "a\x1f", 0},
    {"ControlAfterLeadByte", "\x83\n.dat", 0},
    {"ControlInSubfolder", "data\\a\tb", 0},
    {"Space", "a b.dat", 1},
    {"Delete", "a\x7f.dat", 1},
    // Device names in any case, with or without an extension, in any component.
    {"Con", "CON", 0},
    {"ConLower", "con", 0},
    {"ConExtension", "con.txt", 0},
    {"NulTrailingDot", "Nul.", 0},
    {"Prn", "pRn.log", 0},
    {"AuxInSubfolder", "data\\aux.bin", 0},
    {"AuxAsFolder", "aux/a.bin", 0},
    {"Com1", "com1.dat", 0},
    {"Com9", "COM9", 0},
    {"Lpt1", "lpt1", 0},
    {"Lpt9", "LPT9.TXT", 0},
    {"ConDoubleExtension", "con.tar.gz", 0},
    {"ConSpaceBeforeExtension", "con .txt", 0},
    {"Com0", "COM0", 1},
    {"Lpt0", "lpt0.dat", 1},
    {"Conx", "CONX", 1},
    {"Console", "console", 1},
    {"Com10", "com10", 1},
    {"DeviceAsTail", "acon.txt", 1},
    {"DeviceAsExtension", "a.con", 1},
    {"ShiftJisBeforeCon", "\x83\x41" "con", 1},
    // The earlier refusals stay.
    {"FromRoot", "\\evil.dll", 0},
    {"Drive", "C:x.dll", 0},
    {"UpOneLevel", "..\\x.dll", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, SafeEntryNameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
