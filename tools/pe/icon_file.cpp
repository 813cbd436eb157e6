#include "tools/pe/icon_file.h"

#include "tools/messages/messages.h"
#include "tools/pe/pe_format.h"

namespace pe {

namespace {

// The header of an .ico file and of an icon group resource alike.
// | offset | width | field                          |
// | 0      | u16   | reserved, 0                     |
// | 2      | u16   | type: 1 icon (2 is a cursor)    |
// | 4      | u16   | count of the entries that follow |
struct IconDirectory {
  uint16_t reserved;
  uint16_t type;
  uint16_t count;
};
static_assert(sizeof(IconDirectory) == 6, "IconDirectory is 6 bytes");

// An image's entry in an .ico file.
// | offset | width | field                                |
// | 0      | 4 x u8| width, height (0: 256), colorCount, 0 |
// | 4      | u16   | planes                               |
// | 6      | u16   | bitCount                             |
// | 8      | u32   | bytesInRes: the image's size          |
// | 12     | u32   | imageOffset: from the file's start   |
struct IconFileEntry {
  uint8_t width, height, colorCount, reserved;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t bytesInRes;
  uint32_t imageOffset;
};
static_assert(sizeof(IconFileEntry) == 16, "IconFileEntry is 16 bytes");

// An image's entry in an icon group resource: the .ico entry with the
// RT_ICON id in place of the offset, and so 14 bytes, packed.
// | offset | width | field                           |
// | 0      | 12    | as in IconFileEntry             |
// | 12     | u16   | id of the image's RT_ICON        |
#pragma pack(push, 2)
struct GroupIconEntry {
  uint8_t width, height, colorCount, reserved;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t bytesInRes;
  uint16_t id;
};
#pragma pack(pop)
static_assert(sizeof(GroupIconEntry) == 14, "GroupIconEntry is 14 bytes");

const uint16_t kIconType = 1;
const uint16_t kCursorType = 2;
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
const uint32_t kBitmapInfoHeaderSize = 40;  // BITMAPINFOHEADER's biSize

std::string Size(const IconImage& image) {
  return Say("{1}x{2} at {3} bits", std::to_string(image.width ? image.width : 256),
             std::to_string(image.height ? image.height : 256), std::to_string(image.bitCount));
}

bool IsPngOrBitmap(const std::vector<uint8_t>& data) {
  if (data.size() >= sizeof kPngSignature && std::memcmp(data.data(), kPngSignature, sizeof kPngSignature) == 0) {
    return true;
  }
  uint32_t headerSize = 0;
  return ReadRecord(data, 0, &headerSize) && headerSize >= kBitmapInfoHeaderSize && data.size() > headerSize;
}

// The size and depth of an image as a directory entry gives them: the .ico
// file's and the icon group's entries name them alike.
template <typename Entry>
IconImage DescribedBy(const Entry& entry) {
  IconImage image;
  image.width = entry.width;
  image.height = entry.height;
  image.colorCount = entry.colorCount;
  image.planes = entry.planes;
  image.bitCount = entry.bitCount;
  return image;
}

}  // namespace

std::string ReadIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images) {
  IconDirectory directory;
  if (!ReadRecord(file, 0, &directory)) {
    return Say("the icon file is {1} bytes, too short for its header", std::to_string(file.size()));
  }
  if (directory.reserved != 0) {
    return Say("the icon file's reserved field is {1}, not 0", std::to_string(directory.reserved));
  }
  if (directory.type == kCursorType) return Tr("the icon file is a cursor (type 2), not an icon (type 1)");
  if (directory.type != kIconType) {
    return Say("the icon file has type {1}, not 1 (icon)", std::to_string(directory.type));
  }
  if (directory.count == 0) return Tr("the icon file holds no images");
  if (directory.count > kMaxIconImages) {
    return Say("the icon file claims {1} images, more than {2}", std::to_string(directory.count),
               std::to_string(kMaxIconImages));
  }
  size_t directoryEnd = sizeof directory + directory.count * sizeof(IconFileEntry);
  if (directoryEnd > file.size()) {
    return Say("the icon file's directory of {1} images is cut short at {2} bytes", std::to_string(directory.count),
               std::to_string(file.size()));
  }
  images->clear();
  for (size_t i = 0; i < directory.count; ++i) {
    IconFileEntry entry;
    ReadRecord(file, sizeof directory + i * sizeof entry, &entry);
    if (entry.bytesInRes == 0) return Say("image {1} of the icon file is empty", std::to_string(i + 1));
    if (entry.imageOffset < directoryEnd || entry.bytesInRes > file.size() ||
        entry.imageOffset > file.size() - entry.bytesInRes) {
      return Say("image {1} of the icon file ({2} bytes at {3}) lies outside the file's images, bytes {4} to {5}",
                 std::to_string(i + 1), std::to_string(entry.bytesInRes), std::to_string(entry.imageOffset),
                 std::to_string(directoryEnd), std::to_string(file.size()));
    }
    IconImage image = DescribedBy(entry);
    image.data.assign(file.begin() + entry.imageOffset, file.begin() + entry.imageOffset + entry.bytesInRes);
    if (!IsPngOrBitmap(image.data)) {
      return Say("image {1} of the icon file is neither a PNG nor a bitmap", std::to_string(i + 1));
    }
    // Windows picks an image by size and depth: of two alike, one is never shown.
    for (size_t j = 0; j < images->size(); ++j) {
      const IconImage& other = (*images)[j];
      if (other.width == image.width && other.height == image.height && other.bitCount == image.bitCount &&
          other.colorCount == image.colorCount) {
        return Say("images {1} and {2} of the icon file are both {3}", std::to_string(j + 1), std::to_string(i + 1),
                   Size(image));
      }
    }
    images->push_back(std::move(image));
  }
  return "";
}

std::vector<uint8_t> GroupIconData(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids) {
  std::vector<uint8_t> data(sizeof(IconDirectory) + images.size() * sizeof(GroupIconEntry));
  WriteRecord(&data, 0, IconDirectory{0, kIconType, static_cast<uint16_t>(images.size())});
  for (size_t i = 0; i < images.size(); ++i) {
    const IconImage& image = images[i];
    GroupIconEntry entry{image.width,
                         image.height,
                         image.colorCount,
                         0,
                         image.planes,
                         image.bitCount,
                         static_cast<uint32_t>(image.data.size()),
                         ids[i]};
    WriteRecord(&data, sizeof(IconDirectory) + i * sizeof entry, entry);
  }
  return data;
}

std::string ReadGroupIcon(const std::vector<uint8_t>& data, std::vector<IconImage>* images,
                          std::vector<uint16_t>* ids) {
  IconDirectory directory;
  if (!ReadRecord(data, 0, &directory)) return Tr("its header is cut short");
  if (directory.type != kIconType) return Say("its type is {1}, not 1 (icon)", std::to_string(directory.type));
  images->clear();
  ids->clear();
  for (size_t i = 0; i < directory.count; ++i) {
    GroupIconEntry entry;
    if (!ReadRecord(data, sizeof directory + i * sizeof entry, &entry)) {
      return Say("its {1} entries are cut short", std::to_string(directory.count));
    }
    images->push_back(DescribedBy(entry));
    ids->push_back(entry.id);
  }
  return "";
}

}  // namespace pe
