// Icon images and .ico files made in the tests, so that no icon comes from
// elsewhere.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/pe/icon_file.h"

// A 32-bit bitmap image of size x size pixels with its mask, its pixels
// filled from seed so that no two images are alike.
pe::IconImage BitmapImage(uint8_t size, uint8_t seed);
// A bitmap image's header and bytes bytes of pixels, whatever its size:
// enough for the editor, which stores images as they are.
pe::IconImage SmallImage(uint8_t size, uint16_t bitCount, size_t bytes, uint8_t seed);
// A PNG-compressed 256 x 256 image (0 in the directory) of bytes bytes: the
// signature, then bytes from seed.
pe::IconImage PngImage(size_t bytes, uint8_t seed);
// The .ico file of images: directory, then each image's bytes in order.
std::vector<uint8_t> IconFile(const std::vector<pe::IconImage>& images);
