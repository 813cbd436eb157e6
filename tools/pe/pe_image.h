// The headers of a Windows image (PE), read as far as updpack checks the
// stub it puts before a package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pe {

const uint16_t kMachineI386 = 0x14c;
const uint16_t kMagicPe32 = 0x10b;
const uint16_t kMagicPe32Plus = 0x20b;
const uint16_t kSubsystemWindowsGui = 2;
const uint16_t kSubsystemWindowsConsole = 3;

struct Section {
  std::string name;  // up to 8 bytes, as stored
  uint32_t virtualSize = 0;
  uint32_t virtualAddress = 0;
  uint32_t rawOffset = 0;
  uint32_t rawSize = 0;
};

struct ImageHeaders {
  uint32_t peOffset = 0;  // e_lfanew
  uint16_t machine = 0;
  uint16_t magic = 0;
  uint16_t subsystem = 0;
  uint32_t headersSize = 0;  // SizeOfHeaders
  uint32_t resourcesAddress = 0;  // data directory 2; 0: no resources
  std::vector<Section> sections;
};

// Reads the headers of the size bytes at image. "" when they are there,
// else what is wrong, as a phrase that follows "the stub ".
std::string ReadHeaders(const uint8_t* image, size_t size, ImageHeaders* headers);

// What keeps image from serving as the updater's stub: "" for a 32-bit x86
// Windows GUI image whose headers and sections' data lie within its size
// bytes and below limit (where the package begins), else one phrase that
// follows "the stub ".
std::string StubProblem(const uint8_t* image, size_t size, size_t limit);

// The image at the head of an updater file (its first kPackageOffset bytes
// given): cut where its headers and sections end, as ChangeResources and
// DescribeResources take it. Empty when it is no image.
std::vector<uint8_t> ImageOf(std::vector<uint8_t> head);

// A run of the file's bytes: [offset, offset + size).
struct Span {
  size_t offset = 0;
  size_t size = 0;
};

// The bytes of image that the loader maps as the program's own data: the
// raw data of each section, no further than its virtual size, within size,
// less the resource section (which a publisher's icon fills). Nothing of
// the headers, of what follows the last section, or of an image whose
// headers cannot be read.
std::vector<Span> LoadedData(const uint8_t* image, size_t size);

// Where the image's certificate table (an Authenticode signature) lies in the
// file: data directory 4 holds a file offset and a size. False when the
// image names none.
bool CertificateTable(const uint8_t* image, size_t size, uint32_t* offset, uint32_t* length);

// The optional header's checksum of image, whose field lies at checkSumAt:
// 16-bit words summed with their carries folded back, the field counted as
// zero, plus the file's size (what Windows' CheckSumMappedFile computes).
uint32_t ImageCheckSum(const std::vector<uint8_t>& image, size_t checkSumAt);

// Sets the CheckSum of the image's optional header to the sum Windows
// computes (CheckSumMappedFile) over its bytes, when the image carries one: a
// linker that left it zero said that nobody checks it. For an image whose
// headers ReadHeaders accepted.
void UpdateChecksum(std::vector<uint8_t>* image);

}  // namespace pe
