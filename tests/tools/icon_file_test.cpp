/*
 * Tests the icon-file reader. ReadIconFile parses the 6-byte header, the directory of 16-byte
 * entries and each image into images, and returns "" on success or one English problem. TwoImages
 * builds a known two-image file from the test_icons helpers. Each refused case damages one field
 * of it at a fixed offset and expects the exact message, whose numbers follow from those offsets.
 */
#include "tools/pe/icon_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/test_files.h"
#include "support/test_icons.h"

namespace {

// Writes byte by byte in little-endian order, as the icon format stores its fields, whatever the
// host's order.
void Put16(std::vector<uint8_t>& file, size_t at, uint16_t value) {
  file[at] = static_cast<uint8_t>(value);
  file[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  Put16(file, at, static_cast<uint16_t>(value));
  Put16(file, at + 2, static_cast<uint16_t>(value >> 16));
}

// Two images: a 16 x 16 bitmap of 1128 bytes at 38, a PNG of 200 at 1166.
const size_t kEntry1 = 6, kEntry2 = 22, kFileSize = 1366;
std::vector<uint8_t> TwoImages() { return IconFile({BitmapImage(16, 1), PngImage(200, 2)}); }

// Every field must come back exactly as written, including the unusual colorCount 16 and planes 0
// of the third image.
TEST(IconFile, ReadsEachImageAsGiven) {
  std::vector<pe::IconImage> given = {BitmapImage(16, 1), PngImage(200, 2), SmallImage(48, 8, 50, 3)};
  given[2].colorCount = 16;
  given[2].planes = 0;  // as some editors write it: kept, not mended
  std::vector<pe::IconImage> images;
  ASSERT_EQ("", pe::ReadIconFile(IconFile(given), &images));
  ASSERT_EQ(3u, images.size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(given[i].width, images[i].width) << i;
    EXPECT_EQ(given[i].height, images[i].height) << i;
    EXPECT_EQ(given[i].colorCount, images[i].colorCount) << i;
    EXPECT_EQ(given[i].planes, images[i].planes) << i;
    EXPECT_EQ(given[i].bitCount, images[i].bitCount) << i;
    EXPECT_EQ(given[i].data, images[i].data) << i;
  }
}

TEST(IconFile, ReadsTheUpdatersIcon) {
  std::vector<pe::IconImage> images;
  // The updater's own icon is read from the source tree, so any change to it that the reader would
  // reject fails here.
  ASSERT_EQ("", pe::ReadIconFile(ReadBytes(TESTS_DIR "/../resources/updater.ico"), &images));
  ASSERT_EQ(3u, images.size());
  EXPECT_EQ(16, images[0].width);
  EXPECT_EQ(32, images[1].height);
  EXPECT_EQ(48, images[2].width);
  EXPECT_EQ(296u, images[0].data.size());  // a 4-bit bitmap: header, palette, pixels, mask
}

struct Bad {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  std::string problem;
};

void PrintTo(const Bad& c, std::ostream* os) { *os << c.name; }

class IconFileRefuses : public ::testing::TestWithParam<Bad> {};

TEST_P(IconFileRefuses, SaysWhatIsWrong) {
  std::vector<uint8_t> file = TwoImages();
  // The size check catches a change in the helpers before the fixed offsets used by the cases go
  // stale.
  ASSERT_EQ(kFileSize, file.size());
  GetParam().damage(file);
  std::vector<pe::IconImage> images;
  EXPECT_EQ(GetParam().problem, pe::ReadIconFile(file, &images));
}

// Offset and size are checked against bytes 38 to the file's end without wrapping: 0xffffff00 +
// 200 and 38 + 0xffffffff would overflow 32 bits, and offset 6 lies in the directory.
// FileCutInTheLastImage fails because 1166 + 200 passes the 1365 bytes that remain, and a 40-byte
// image is a bitmap header alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconFileRefuses,
    ::testing::Values(
        Bad{"Empty", [](auto& f) { f.clear(); }, "the icon file is 0 bytes, too short for its header"},
        Bad{"FiveBytes", [](auto& f) { f.resize(5); }, "the icon file is 5 bytes, too short for its header"},
        Bad{"Reserved", [](auto& f) { Put16(f, 0, 1); }, "the icon file's reserved field is 1, not 0"},
        Bad{"Cursor", [](auto& f) { Put16(f, 2, 2); }, "the icon file is a cursor (type 2), not an icon (type 1)"},
        Bad{"UnknownType", [](auto& f) { Put16(f, 2, 0); }, "the icon file has type 0, not 1 (icon)"},
        Bad{"NoImages", [](auto& f) { Put16(f, 4, 0); }, "the icon file holds no images"},
        Bad{"AbsurdCount", [](auto& f) { Put16(f, 4, 0xffff); }, "the icon file claims 65535 images, more than 64"},
        Bad{"DirectoryCutShort", [](auto& f) { f.resize(30); },
            "the icon file's directory of 2 images is cut short at 30 bytes"},
        Bad{"CountPastTheImages",
            [](auto& f) {
              // 64 images is the most allowed, but their directory needs 6 + 64 * 16 = 1030 bytes,
              // more than the 1000 that remain.
              Put16(f, 4, 64);
              f.resize(1000);
            },
            "the icon file's directory of 64 images is cut short at 1000 bytes"},
        Bad{"ImagePastTheEnd", [](auto& f) { Put32(f, kEntry2 + 12, 1167); },
            "image 2 of the icon file (200 bytes at 1167) lies outside the file's images, bytes 38 to 1366"},
        Bad{"FileCutInTheLastImage", [](auto& f) { f.pop_back(); },
            "image 2 of the icon file (200 bytes at 1166) lies outside the file's images, bytes 38 to 1365"},
        Bad{"OffsetThatWraps", [](auto& f) { Put32(f, kEntry2 + 12, 0xffffff00); },
            "image 2 of the icon file (200 bytes at 4294967040) lies outside the file's images, bytes 38 to 1366"},
        Bad{"SizeThatWraps", [](auto& f) { Put32(f, kEntry1 + 8, 0xffffffff); },
            "image 1 of the icon file (4294967295 bytes at 38) lies outside the file's images, bytes 38 to 1366"},
        Bad{"ImageInTheDirectory", [](auto& f) { Put32(f, kEntry1 + 12, 6); },
            "image 1 of the icon file (1128 bytes at 6) lies outside the file's images, bytes 38 to 1366"},
        Bad{"EmptyImage", [](auto& f) { Put32(f, kEntry2 + 8, 0); }, "image 2 of the icon file is empty"},
        Bad{"NeitherPngNorBitmap", [](auto& f) { f[1166] = 'J'; },
            "image 2 of the icon file is neither a PNG nor a bitmap"},
        Bad{"BitmapHeaderOnly", [](auto& f) { Put32(f, kEntry1 + 8, 40); },
            "image 1 of the icon file is neither a PNG nor a bitmap"},
        Bad{"TwoImagesAlike", [](auto& f) { f[kEntry2] = f[kEntry2 + 1] = 16; },
            "images 1 and 2 of the icon file are both 16x16 at 32 bits"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
