/*
 * Reads the headers of a Windows image straight from its bytes and answers what the packing tools
 * ask of it. ReadHeaders parses the MZ header, PE signature, file header, a few optional header
 * fields and the section table into ImageHeaders. Every function here but ImageCheckSum calls it
 * first and gives up when it reports a problem: an empty result, false, or no change. StubProblem
 * vets a stub against the package offset, ImageOf trims trailing bytes, LoadedData lists mapped
 * section bytes, and the last three read or refresh the certificate table and checksum.
 */
#include "tools/pe/pe_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/messages/messages.h"

namespace pe {

namespace {

const size_t kDosHeaderSize = 64;
const size_t kPeOffsetField = 0x3c;
const size_t kFileHeaderSize = 20;
const size_t kSectionHeaderSize = 40;
// Within the optional header, the same in PE32 and PE32+.
const size_t kHeadersSizeField = 60;
const size_t kSubsystemField = 68;
// Where the data directories begin in the optional header, and the
// resource table's place among them.
const size_t kDirectoriesPe32 = 96;
const size_t kDirectoriesPe32Plus = 112;
const size_t kResourceDirectory = 2;
const size_t kDirectorySize = 8;

// Assembled byte by byte as little-endian, so neither host order nor the alignment of p matters.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// For example 267 gives "0x10b".
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// A suffix shown after the hex code; an unknown machine gets "" so the message shows only the
// number.
std::string MachineName(uint16_t machine) {
  switch (machine) {
    case 0x8664: return " (x86-64)";
    case 0x1c0: return " (ARM)";
    case 0x1c4: return " (ARM Thumb-2)";
    case 0xaa64: return " (ARM64)";
    case 0x200: return " (Itanium)";
    default: return "";
  }
}

std::string NotWindows(const std::string& why) { return Say("is not a Windows program: {1}", why); }

}  // namespace

std::string ReadHeaders(const uint8_t* image, size_t size, ImageHeaders* headers) {
  if (size < 2 || image[0] != 'M' || image[1] != 'Z') return NotWindows(Tr("it does not start with \"MZ\""));
  if (size < kDosHeaderSize) return NotWindows(Tr("it ends within its MZ header"));
  headers->peOffset = U32(image + kPeOffsetField);
  // Kept in 64 bits so that a peOffset near 2^32 plus 4 cannot wrap; this bound also covers the
  // 4-byte signature compared next.
  uint64_t fileHeader = uint64_t{headers->peOffset} + 4;
  if (fileHeader + kFileHeaderSize > size) {
    return NotWindows(Say("its PE header offset {1} lies past its {2} bytes", std::to_string(headers->peOffset),
                          std::to_string(size)));
  }
  if (std::memcmp(image + headers->peOffset, "PE\0\0", 4) != 0) {
    return NotWindows(Say("no \"PE\\0\\0\" signature at its PE header offset {1}", std::to_string(headers->peOffset)));
  }
  const uint8_t* file = image + fileHeader;
  headers->machine = U16(file);
  uint16_t sectionCount = U16(file + 2);
  uint16_t optionalSize = U16(file + 16);
  uint64_t optional = fileHeader + kFileHeaderSize;
  // The optional header must reach the subsystem field (at least 70 bytes) and lie wholly inside
  // the file.
  if (optionalSize < kSubsystemField + 2 || optional + optionalSize > size) {
    return NotWindows(Tr("its optional header is cut short"));
  }
  headers->magic = U16(image + optional);
  headers->headersSize = U32(image + optional + kHeadersSizeField);
  headers->subsystem = U16(image + optional + kSubsystemField);
  // Any magic other than PE32+ is laid out as PE32 here; StubProblem refuses other magics
  // afterwards.
  size_t directories = headers->magic == kMagicPe32Plus ? kDirectoriesPe32Plus : kDirectoriesPe32;
  size_t resources = directories + kResourceDirectory * kDirectorySize;
  // NumberOfRvaAndSizes comes just before the directories.
  bool named = optionalSize >= resources + 4 && U32(image + optional + directories - 4) > kResourceDirectory;
  headers->resourcesAddress = named ? U32(image + optional + resources) : 0;
  uint64_t table = optional + optionalSize;
  if (table + uint64_t{sectionCount} * kSectionHeaderSize > size) {
    return NotWindows(Tr("its section table is cut short"));
  }
  headers->sections.clear();
  for (uint16_t i = 0; i < sectionCount; ++i) {
    const uint8_t* entry = image + table + i * kSectionHeaderSize;
    Section section;
    // strnlen caps the name at 8 because an 8-byte name has no NUL.
    section.name.assign(reinterpret_cast<const char*>(entry), strnlen(reinterpret_cast<const char*>(entry), 8));
    section.virtualSize = U32(entry + 8);
    section.virtualAddress = U32(entry + 12);
    section.rawSize = U32(entry + 16);
    section.rawOffset = U32(entry + 20);
    headers->sections.push_back(section);
  }
  return "";
}

// The checks run in order, so the message names the first problem found.
std::string StubProblem(const uint8_t* image, size_t size, size_t limit) {
  ImageHeaders headers;
  std::string problem = ReadHeaders(image, size, &headers);
  if (!problem.empty()) return problem;
  if (headers.machine != kMachineI386) {
    return Say("is built for machine {1}{2}, not 32-bit x86 ({3})", Hex(headers.machine), MachineName(headers.machine),
               Hex(kMachineI386));
  }
  if (headers.magic == kMagicPe32Plus) return Tr("is a 64-bit image (PE32+), not a 32-bit one (PE32)");
  if (headers.magic != kMagicPe32) return Say("has optional header magic {1}, not PE32's 0x10b", Hex(headers.magic));
  if (headers.subsystem == kSubsystemWindowsConsole) {
    return Tr("is a console program (subsystem 3), not a Windows GUI program (subsystem 2)");
  }
  if (headers.subsystem != kSubsystemWindowsGui) {
    return Say("is for subsystem {1}, not a Windows GUI program (subsystem 2)", std::to_string(headers.subsystem));
  }
  // What the loader reads of the file must be the image's own bytes: past
  // limit lies the package, and past size the zeros written up to it.
  struct Extent {
    std::string what;
    uint64_t end;
  };
  // A section with no raw bytes occupies nothing in the file and is skipped.
  std::vector<Extent> extents = {{Tr("its headers"), headers.headersSize}};
  for (const Section& section : headers.sections) {
    if (section.rawSize == 0) continue;
    extents.push_back({Say("its section \"{1}\"", section.name), uint64_t{section.rawOffset} + section.rawSize});
  }
  // Every extent is checked against limit before any is checked against size, so reaching into the
  // package is reported ahead of being cut short.
  for (const Extent& extent : extents) {
    if (extent.end > limit) {
      return Say("reaches into the package: the end of {1} at byte {2} lies past byte {3}, where the package begins",
                 extent.what, std::to_string(extent.end), std::to_string(limit));
    }
  }
  for (const Extent& extent : extents) {
    if (extent.end > size) {
      return Say("is cut short: the end of {1} at byte {2} lies past its {3} bytes", extent.what,
                 std::to_string(extent.end), std::to_string(size));
    }
  }
  return "";
}

// Returns head cut to whichever ends last, the headers or a section's raw data; returns empty when
// the headers do not read or that end lies past head. Example: headers 0x400 and one section with
// 0x1200 raw bytes at 0x400 keep 0x1600 bytes.
std::vector<uint8_t> ImageOf(std::vector<uint8_t> head) {
  ImageHeaders headers;
  if (!ReadHeaders(head.data(), head.size(), &headers).empty()) return {};
  uint64_t end = headers.headersSize;
  for (const Section& section : headers.sections) {
    if (section.rawSize != 0) end = std::max<uint64_t>(end, uint64_t{section.rawOffset} + section.rawSize);
  }
  if (end > head.size()) return {};
  head.resize(static_cast<size_t>(end));
  return head;
}

// One span per section that has mapped bytes starting within the file, clipped to size. The
// section holding the resource RVA is left out.
std::vector<Span> LoadedData(const uint8_t* image, size_t size) {
  ImageHeaders headers;
  std::vector<Span> spans;
  if (!ReadHeaders(image, size, &headers).empty()) return spans;
  for (const Section& section : headers.sections) {
    // The loader maps no more of the raw data than the virtual size (zero:
    // the raw size); the rest is the file alignment's padding.
    uint64_t mapped = section.virtualSize == 0 ? section.rawSize : std::min(section.rawSize, section.virtualSize);
    // The larger of the two, so a resource RVA in the zero-filled tail past the raw data still
    // matches its section.
    uint64_t reach = std::max<uint64_t>(mapped, section.virtualSize);
    bool resources = headers.resourcesAddress != 0 && headers.resourcesAddress >= section.virtualAddress &&
                     headers.resourcesAddress - section.virtualAddress < reach;
    if (mapped == 0 || resources || section.rawOffset >= size) continue;
    spans.push_back({section.rawOffset, static_cast<size_t>(std::min<uint64_t>(mapped, size - section.rawOffset))});
  }
  return spans;
}

// Only for PE32. The optional header must hold the fifth directory (96 + 40 bytes) and declare at
// least five. False when the offset or the length is zero.
bool CertificateTable(const uint8_t* image, size_t size, uint32_t* offset, uint32_t* length) {
  ImageHeaders headers;
  if (!ReadHeaders(image, size, &headers).empty() || headers.magic != kMagicPe32) return false;
  // In PE32: NumberOfRvaAndSizes at 92, the data directories from 96, eight
  // bytes each; the certificate table is the fifth.
  const size_t optional = headers.peOffset + 4 + kFileHeaderSize;
  const size_t directory = optional + 96 + 4 * 8;
  uint16_t optionalSize = U16(image + headers.peOffset + 4 + 16);
  if (optionalSize < 96 + 5 * 8 || U32(image + optional + 92) < 5) return false;
  *offset = U32(image + directory);
  *length = U32(image + directory + 4);
  return *offset != 0 && *length != 0;
}

// Adds the image as 16-bit little-endian words, folding the carry after each add, then adds the
// file length. An odd final byte counts as a low byte. The checksum field's four bytes count as
// zero wherever they fall.
uint32_t ImageCheckSum(const std::vector<uint8_t>& image, size_t checkSumAt) {
  uint64_t sum = 0;
  for (size_t i = 0; i < image.size(); i += 2) {
    uint32_t word = image[i] | (i + 1 < image.size() ? image[i + 1] << 8 : 0);
    for (size_t b = 0; b < 2; ++b) {
      if (i + b >= checkSumAt && i + b < checkSumAt + 4) word &= b == 0 ? 0xff00 : 0x00ff;
    }
    sum += word;
    // The fold keeps sum at most 0xffff. Example: 0xffff + 0x0002 = 0x10001 folds to 0x0002; for a
    // 4-byte file the result is 6.
    sum = (sum & 0xffff) + (sum >> 16);
  }
  return static_cast<uint32_t>(sum + image.size());
}

void UpdateChecksum(std::vector<uint8_t>* image) {
  ImageHeaders headers;
  // Nothing changes when the headers do not read.
  if (!ReadHeaders(image->data(), image->size(), &headers).empty()) return;
  // Within the optional header, the same in PE32 and PE32+.
  const size_t field = headers.peOffset + 4 + kFileHeaderSize + 64;
  uint8_t* stored = image->data() + field;
  // A stored 0 means not checked and is left as it is.
  if (U32(stored) == 0) return;
  uint32_t sum = ImageCheckSum(*image, field);
  // Stored little-endian, byte by byte.
  for (int i = 0; i < 4; ++i) stored[i] = static_cast<uint8_t>(sum >> (8 * i));
}

}  // namespace pe
