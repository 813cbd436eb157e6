/*
 * Tests pe::ReadHeaders and pe::StubProblem on a minimal PE32 x86 GUI image built in memory.
 * Problem passes kPackageOffset as the limit the stub must end by, and an empty string means
 * accepted. Each parameterized case damages one field of Image() and expects the exact message.
 * The messages also show the order of checks: the package limit is reported before the image being
 * cut short.
 */
#include "tools/pe/pe_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "package/package_format.h"

namespace {

// The PE header sits right after the 64-byte MZ header; its offset is stored at 0x3c.
const size_t kPeOffset = 0x40;
// The optional header follows the 4-byte signature and the 20-byte file header.
const size_t kOptional = kPeOffset + 24;
// 0xe0 (224) bytes: the PE32 optional header with its 16 data directories.
const size_t kOptionalSize = 0xe0;
// 64 + 24 + 224 = 312; each section header is 40 bytes.
const size_t kSectionTable = kOptional + kOptionalSize;

// Stores in host byte order, which matches the format's little-endian fields on little-endian
// hosts.
void Put16(std::vector<uint8_t>& image, size_t at, uint16_t value) { std::memcpy(&image[at], &value, 2); }
void Put32(std::vector<uint8_t>& image, size_t at, uint32_t value) { std::memcpy(&image[at], &value, 4); }

// A PE32 x86 GUI image of 1024 bytes: headers in the first 512, then two
// sections: ".data" with 512 bytes of raw data, ".bss" with none.
std::vector<uint8_t> Image() {
  std::vector<uint8_t> image(1024, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3c, kPeOffset);
  std::memcpy(&image[kPeOffset], "PE\0\0", 4);
  Put16(image, kPeOffset + 4, pe::kMachineI386);
  Put16(image, kPeOffset + 6, 2);
  Put16(image, kPeOffset + 20, kOptionalSize);
  Put16(image, kOptional, pe::kMagicPe32);
  // SizeOfHeaders, at offset 60 of the optional header.
  Put32(image, kOptional + 60, 512);
  // Subsystem, at offset 68, so an optional header needs 70 bytes to hold it.
  Put16(image, kOptional + 68, pe::kSubsystemWindowsGui);
  std::memcpy(&image[kSectionTable], ".data", 5);
  // SizeOfRawData (+16) and PointerToRawData (+20): .data spans bytes 512 to 1024, ending exactly
  // at the image's end.
  Put32(image, kSectionTable + 16, 512);
  Put32(image, kSectionTable + 20, 512);
  std::memcpy(&image[kSectionTable + 40], ".bss", 4);
  Put32(image, kSectionTable + 40 + 20, 0xfffff000);  // no raw data: where it says does not matter
  return image;
}

std::string Problem(const std::vector<uint8_t>& image) {
  return pe::StubProblem(image.data(), image.size(), kPackageOffset);
}

TEST(PeImage, ReadsTheHeaders) {
  std::vector<uint8_t> image = Image();
  pe::ImageHeaders headers;
  ASSERT_EQ("", pe::ReadHeaders(image.data(), image.size(), &headers));
  EXPECT_EQ(kPeOffset, headers.peOffset);
  EXPECT_EQ(pe::kMachineI386, headers.machine);
  EXPECT_EQ(pe::kMagicPe32, headers.magic);
  EXPECT_EQ(pe::kSubsystemWindowsGui, headers.subsystem);
  EXPECT_EQ(512u, headers.headersSize);
  ASSERT_EQ(2u, headers.sections.size());
  EXPECT_EQ(".data", headers.sections[0].name);
  EXPECT_EQ(512u, headers.sections[0].rawOffset);
  EXPECT_EQ(512u, headers.sections[0].rawSize);
  EXPECT_EQ(".bss", headers.sections[1].name);
  EXPECT_EQ("", Problem(image));
}

TEST(PeImage, AnImageThatEndsAtThePackageIsAccepted) {
  std::vector<uint8_t> image = Image();
  // .data grows to 65024 bytes and ends at byte 65536, the package offset itself; ending exactly
  // there passes.
  image.resize(kPackageOffset);
  Put32(image, kSectionTable + 16, kPackageOffset - 512);
  EXPECT_EQ("", Problem(image));
}

TEST(PeImage, AnEightByteSectionNameIsReadWhole) {
  std::vector<uint8_t> image = Image();
  std::memcpy(&image[kSectionTable], ".eh_fram", 8);  // no NUL: the next field follows
  // A raw size of 65536 from byte 512 ends at 66048. The message quotes all 8 name bytes and none
  // of the field after them.
  Put32(image, kSectionTable + 16, 0x10000);
  EXPECT_NE(std::string::npos, Problem(image).find("its section \".eh_fram\" at byte 66048"));
}

struct Bad {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  std::string problem;
};

void PrintTo(const Bad& c, std::ostream* os) { *os << c.name; }

class PeImageRefuses : public ::testing::TestWithParam<Bad> {};

TEST_P(PeImageRefuses, SaysWhatIsWrong) {
  std::vector<uint8_t> image = Image();
  GetParam().damage(image);
  EXPECT_EQ(GetParam().problem, Problem(image));
}

// Worked numbers: FileHeaderCut leaves 20 bytes after offset 1004, fewer than the 24 of signature
// and file header. SectionTablePastTheEnd needs 312 + 20 * 40 = 1112 of 1024 bytes.
// SectionEndWrapsAround32Bits sums 0xffffff00 + 512 = 4294967552 without wrapping to 256.
// HeadersPastThePackageOffset, though also past the 1024 bytes, is reported against the package
// offset.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeImageRefuses,
    ::testing::Values(
        Bad{"Empty", [](auto& i) { i.clear(); }, "is not a Windows program: it does not start with \"MZ\""},
        Bad{"CutInTheMzHeader", [](auto& i) { i.resize(63); }, "is not a Windows program: it ends within its MZ header"},
        Bad{"PeOffsetFarAway", [](auto& i) { Put32(i, 0x3c, 0xffffffff); },
            "is not a Windows program: its PE header offset 4294967295 lies past its 1024 bytes"},
        Bad{"FileHeaderCut", [](auto& i) { Put32(i, 0x3c, 1024 - 20); },
            "is not a Windows program: its PE header offset 1004 lies past its 1024 bytes"},
        Bad{"NoSignature", [](auto& i) { i[kPeOffset + 2] = 'x'; },
            "is not a Windows program: no \"PE\\0\\0\" signature at its PE header offset 64"},
        Bad{"OptionalHeaderTooShortForTheSubsystem", [](auto& i) { Put16(i, kPeOffset + 20, 68); },
            "is not a Windows program: its optional header is cut short"},
        Bad{"OptionalHeaderPastTheEnd", [](auto& i) { Put16(i, kPeOffset + 20, 0xffff); },
            "is not a Windows program: its optional header is cut short"},
        Bad{"SectionTablePastTheEnd", [](auto& i) { Put16(i, kPeOffset + 6, 20); },
            "is not a Windows program: its section table is cut short"},
        Bad{"Arm64", [](auto& i) { Put16(i, kPeOffset + 4, 0xaa64); },
            "is built for machine 0xaa64 (ARM64), not 32-bit x86 (0x14c)"},
        Bad{"UnknownMachine", [](auto& i) { Put16(i, kPeOffset + 4, 0x1234); },
            "is built for machine 0x1234, not 32-bit x86 (0x14c)"},
        Bad{"RomImage", [](auto& i) { Put16(i, kOptional, 0x107); }, "has optional header magic 0x107, not PE32's 0x10b"},
        Bad{"HeadersPastThePackageOffset", [](auto& i) { Put32(i, kOptional + 60, kPackageOffset + 1); },
            "reaches into the package: the end of its headers at byte 65537 lies past byte 65536, where the package "
            "begins"},
        Bad{"SectionEndWrapsAround32Bits", [](auto& i) { Put32(i, kSectionTable + 20, 0xffffff00); },
            "reaches into the package: the end of its section \".data\" at byte 4294967552 lies past byte 65536, "
            "where the package begins"},
        Bad{"HeadersPastTheEnd", [](auto& i) { Put32(i, kOptional + 60, 2048); },
            "is cut short: the end of its headers at byte 2048 lies past its 1024 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
