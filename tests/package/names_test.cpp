/*
 * Checks the entry-name rules against a table. Each case pairs a name with the fault
 * EntryNameFaultOf must return, and IsSafeEntryName must be true exactly when that fault is
 * kNameSafe. The cases cover control bytes, device names, leaving the folder, reserved characters,
 * empty components, and trailing dots or spaces. In Shift_JIS two-byte characters, a trail byte
 * that is a backslash or pipe counts as part of the character, not as a separator or reserved
 * character.
 */
#include "package/names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// label becomes the test name, so each one must be unique and made only of letters and digits.
struct NameCase {
  const char* label;
  std::string name;
  EntryNameFault fault;
};

// Lets gtest print a failing case by its label instead of its raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class SafeEntryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeEntryNameTest, DecidesTheName) {
  // A control byte right after a possible lead byte, as in "\x83\n.dat", is still reported, so a
  // lead byte does not hide a byte below 0x20.
  EXPECT_EQ(GetParam().fault, EntryNameFaultOf(GetParam().name.c_str()));
  EXPECT_EQ(GetParam().fault == kNameSafe, IsSafeEntryName(GetParam().name.c_str()));
}

// Adjacent literals such as "\x01" "a.dat" stop a hex escape from swallowing the hex digits that
// follow: "\x01a" would be the single byte 0x1A. Where two faults meet, the table fixes which is
// reported: "Nul." gives the trailing-dot fault rather than the device one, and "C:x.dll" gives a
// reserved character. COM and LPT count as devices only with a digit from 1 to 9 (COM0 and com10
// are safe), and 0x7F passes where bytes below 0x20 do not.
const NameCase kNameCases[] = {
    {"Plain", "arc01.pak", kNameSafe},
    {"InSubfolder", "data\\arc01.pak", kNameSafe},
    {"ShiftJisWithTrailBackslash", "\x95\\\x83\x41.dat", kNameSafe},
    // Control bytes: a line feed would add a line of its own to uninst.lst.
    {"LineFeed", "a\nb.dat", kNameControlByte},
    {"CarriageReturn", "a.dat\r", kNameControlByte},
    {"Byte01", "\x01" "a.dat", kNameControlByte},
    {"Byte1F", "a\x1f", kNameControlByte},
    {"ControlAfterLeadByte", "\x83\n.dat", kNameControlByte},
    {"ControlInSubfolder", "data\\a\tb", kNameControlByte},
    {"Space", "a b.dat", kNameSafe},
    {"Delete", "a\x7f.dat", kNameSafe},
    // Device names in any case, with or without an extension, in any component.
    {"Con", "CON", kNameDevice},
    {"ConLower", "con", kNameDevice},
    {"ConExtension", "con.txt", kNameDevice},
    {"NulTrailingDot", "Nul.", kNameTrailingDotOrSpace},
    {"Prn", "pRn.log", kNameDevice},
    {"AuxInSubfolder", "data\\aux.bin", kNameDevice},
    {"AuxAsFolder", "aux/a.bin", kNameDevice},
    {"Com1", "com1.dat", kNameDevice},
    {"Com9", "COM9", kNameDevice},
    {"Lpt1", "lpt1", kNameDevice},
    {"Lpt9", "LPT9.TXT", kNameDevice},
    {"ConDoubleExtension", "con.tar.gz", kNameDevice},
    {"ConSpaceBeforeExtension", "con .txt", kNameDevice},
    {"Com0", "COM0", kNameSafe},
    {"Lpt0", "lpt0.dat", kNameSafe},
    {"Conx", "CONX", kNameSafe},
    {"Console", "console", kNameSafe},
    {"Com10", "com10", kNameSafe},
    {"DeviceAsTail", "acon.txt", kNameSafe},
    {"DeviceAsExtension", "a.con", kNameSafe},
    {"ShiftJisBeforeCon", "\x83\x41" "con", kNameSafe},
    // Leaving the folder: from the root, a drive, dots alone.
    {"FromRoot", "\\evil.dll", kNameFromRoot},
    {"FromRootSlash", "/evil.dll", kNameFromRoot},
    {"Drive", "C:x.dll", kNameReservedCharacter},
    {"UpOneLevel", "..\\x.dll", kNameTrailingDotOrSpace},
    {"UpThreeDots", "a/.../x", kNameTrailingDotOrSpace},
    {"UpDotsAndSpace", "a\\.. \\x", kNameTrailingDotOrSpace},
    // Characters Windows does not allow in a file name, in any component.
    {"LessThan", "a<b.dat", kNameReservedCharacter},
    {"GreaterThan", "a>b.dat", kNameReservedCharacter},
    {"Quote", "\"a.dat", kNameReservedCharacter},
    {"Pipe", "a|b.dat", kNameReservedCharacter},
    {"Question", "a?.dat", kNameReservedCharacter},
    {"Star", "*.dat", kNameReservedCharacter},
    {"StreamColon", "data\\a:b", kNameReservedCharacter},
    {"PipeInFolder", "d|r\\a.dat", kNameReservedCharacter},
    {"PipeAfterACharacter", "\x82\xa0|.dat", kNameReservedCharacter},
    {"PipeAfterTrailPipe", "\x81||", kNameReservedCharacter},
    // 0x817C is one character whose trail byte is 0x7C.
    {"ShiftJisTrailPipe", "\x81|.dat", kNameSafe},
    {"ShiftJisTrailPipeInFolder", "\x81|\\a.dat", kNameSafe},
    // Empty names and components.
    {"Empty", "", kNameEmptyComponent},
    {"TrailingBackslash", "data\\", kNameEmptyComponent},
    {"TrailingSlash", "data/", kNameEmptyComponent},
    {"DoubledSeparator", "data\\\\a.dat", kNameEmptyComponent},
    {"MixedDoubledSeparator", "data/\\a.dat", kNameEmptyComponent},
    // Windows drops a trailing dot or space and writes another file.
    {"TrailingDot", "a.", kNameTrailingDotOrSpace},
    {"TrailingSpace", "a.dat ", kNameTrailingDotOrSpace},
    {"FolderTrailingDot", "data.\\a.dat", kNameTrailingDotOrSpace},
    {"FolderTrailingSpace", "data /a.dat", kNameTrailingDotOrSpace},
    {"OneDot", ".", kNameTrailingDotOrSpace},
    {"DotFolder", ".\\a.dat", kNameTrailingDotOrSpace},
    {"DotAfterTrailBackslash", "\x95\\.", kNameTrailingDotOrSpace},
    {"LeadingDot", ".hidden", kNameSafe},
    {"InnerDots", "a..b.dat", kNameSafe},
    {"LeadingSpace", " a.dat", kNameSafe},
};

// Names each instance Cases/SafeEntryNameTest.DecidesTheName/ followed by the case's label.
INSTANTIATE_TEST_SUITE_P(Cases, SafeEntryNameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
