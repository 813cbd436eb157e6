// Icons in their two forms: the .ico file a publisher gives, and the icon
// group resource that names one RT_ICON resource per image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

// One image of an icon: its size and depth as the directory says (width
// and height 0 mean 256) and its bytes, a bitmap without its file header
// or a whole PNG file.
struct IconImage {
  uint8_t width = 0;
  uint8_t height = 0;
  uint8_t colorCount = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  std::vector<uint8_t> data;
};

// More images than any real icon holds; a count past it is damage.
const size_t kMaxIconImages = 64;

// The images of an .ico file, in its order. "" when it reads, else what is
// wrong with it as one phrase ("the icon file holds no images").
std::string ReadIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images);

// The data of an icon group resource for images, whose RT_ICON ids are ids.
std::vector<uint8_t> GroupIconData(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids);

// The entries of an icon group resource: each image's fields but its data
// (left empty), and the RT_ICON id of each. "" or what is wrong.
std::string ReadGroupIcon(const std::vector<uint8_t>& data, std::vector<IconImage>* images, std::vector<uint16_t>* ids);

}  // namespace pe
