/*
 * Builds icon images and .ico files byte by byte for the tests, every multi-byte field
 * little-endian through Put. Pixel bytes come from Fill's seed, and IconFile lays a 6-byte header
 * and a 16-byte entry per image before appending the images in order.
 */
#include "support/test_icons.h"

#include <cstring>

namespace {

void Put(std::vector<uint8_t>& data, size_t at, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) data[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Fill(std::vector<uint8_t>& data, size_t from, uint8_t seed) {
  // Bytes wrap modulo 256; for example seed 1 at i 40 gives 31 + 280 = 311, stored as 55.
  for (size_t i = from; i < data.size(); ++i) data[i] = static_cast<uint8_t>(seed * 31 + i * 7);
}

}  // namespace

pe::IconImage SmallImage(uint8_t size, uint16_t bitCount, size_t bytes, uint8_t seed) {
  pe::IconImage image{size, size, 0, 1, bitCount, std::vector<uint8_t>(40 + bytes)};
  // BITMAPINFOHEADER: its size, width, twice the height (colours and mask),
  // one plane, the depth.
  Put(image.data, 0, 40, 4);
  Put(image.data, 4, size, 4);
  Put(image.data, 8, size * 2u, 4);
  Put(image.data, 12, 1, 2);
  Put(image.data, 14, bitCount, 2);
  Fill(image.data, 40, seed);
  return image;
}

pe::IconImage BitmapImage(uint8_t size, uint8_t seed) {
  // Each mask row is padded to a multiple of 4 bytes: a 16-pixel image needs (16 + 31) / 32 * 4 =
  // 4 bytes per row.
  size_t maskRow = (size + 31) / 32 * 4;
  return SmallImage(size, 32, size * size * 4u + maskRow * size, seed);
}

pe::IconImage PngImage(size_t bytes, uint8_t seed) {
  pe::IconImage image{0, 0, 0, 1, 32, std::vector<uint8_t>(bytes)};
  std::memcpy(image.data.data(), "\x89PNG\r\n\x1a\n", 8);
  Fill(image.data, 8, seed);
  return image;
}

std::vector<uint8_t> IconFile(const std::vector<pe::IconImage>& images) {
  std::vector<uint8_t> file(6 + 16 * images.size());
  Put(file, 2, 1, 2);
  Put(file, 4, static_cast<uint32_t>(images.size()), 2);
  for (size_t i = 0; i < images.size(); ++i) {
    const pe::IconImage& image = images[i];
    size_t entry = 6 + 16 * i;
    file[entry] = image.width;
    file[entry + 1] = image.height;
    file[entry + 2] = image.colorCount;
    Put(file, entry + 4, image.planes, 2);
    Put(file, entry + 6, image.bitCount, 2);
    Put(file, entry + 8, static_cast<uint32_t>(image.data.size()), 4);
    // Each image's offset is the file size before it is appended, the first being 6 + 16 * count.
    Put(file, entry + 12, static_cast<uint32_t>(file.size()), 4);
    file.insert(file.end(), image.data.begin(), image.data.end());
  }
  return file;
}
