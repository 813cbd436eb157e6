// The records of a 32-bit Windows image (PE32) that the resource editor
// reads and writes: the headers it fixes up and the resource section's tree.
// All integers are little-endian and read in place (memcpy into the struct).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are read in place");

namespace pe {

const size_t kPeOffsetField = 0x3c;  // e_lfanew in the MZ header
const size_t kPeSignatureSize = 4;   // "PE\0\0"

// The COFF file header, after the PE signature.
// | offset | width | field                                        |
// | 0      | u16   | machine                                      |
// | 2      | u16   | numberOfSections                             |
// | 4      | u32   | timeDateStamp                                |
// | 8      | u32   | pointerToSymbolTable (file offset, 0 if none) |
// | 12     | u32   | numberOfSymbols                              |
// | 16     | u16   | sizeOfOptionalHeader                         |
// | 18     | u16   | characteristics                              |
struct FileHeader {
  uint16_t machine;
  uint16_t numberOfSections;
  uint32_t timeDateStamp;
  uint32_t pointerToSymbolTable;
  uint32_t numberOfSymbols;
  uint16_t sizeOfOptionalHeader;
  uint16_t characteristics;
};
static_assert(sizeof(FileHeader) == 20, "FileHeader is 20 bytes");

// | offset | width | field                            |
// | 0      | u32   | virtualAddress (RVA, 0 if none)   |
// | 4      | u32   | size                             |
struct DataDirectory {
  uint32_t virtualAddress;
  uint32_t size;
};
static_assert(sizeof(DataDirectory) == 8, "DataDirectory is 8 bytes");

const size_t kDirectoryCount = 16;
const size_t kSecurityDirectory = 4;  // a file offset, not an RVA: the signature after the sections
const size_t kResourceDirectory = 2;
const size_t kBaseRelocationDirectory = 5;

// The PE32 optional header, after the file header.
// | offset | width  | field                                              |
// | 0      | u16    | magic, 0x10b                                       |
// | 2      | 2 x u8 | linker version                                     |
// | 4      | u32    | sizeOfCode                                         |
// | 8      | u32    | sizeOfInitializedData                              |
// | 12     | u32    | sizeOfUninitializedData                            |
// | 16     | u32    | addressOfEntryPoint                                |
// | 20     | u32    | baseOfCode                                         |
// | 24     | u32    | baseOfData                                         |
// | 28     | u32    | imageBase                                          |
// | 32     | u32    | sectionAlignment                                   |
// | 36     | u32    | fileAlignment                                      |
// | 40     | 6 x u16| OS, image and subsystem versions, major then minor |
// | 52     | u32    | win32VersionValue                                  |
// | 56     | u32    | sizeOfImage                                        |
// | 60     | u32    | sizeOfHeaders                                      |
// | 64     | u32    | checkSum (0: not checked)                          |
// | 68     | u16    | subsystem                                          |
// | 70     | u16    | dllCharacteristics                                 |
// | 72     | 4 x u32| stack reserve and commit, heap reserve and commit  |
// | 88     | u32    | loaderFlags                                        |
// | 92     | u32    | numberOfRvaAndSizes, 16                            |
// | 96     | 16 x 8 | DataDirectory, by the indexes above                |
struct OptionalHeader32 {
  uint16_t magic;
  uint8_t linkerVersion[2];
  uint32_t sizeOfCode;
  uint32_t sizeOfInitializedData;
  uint32_t sizeOfUninitializedData;
  uint32_t addressOfEntryPoint;
  uint32_t baseOfCode;
  uint32_t baseOfData;
  uint32_t imageBase;
  uint32_t sectionAlignment;
  uint32_t fileAlignment;
  uint16_t versions[6];
  uint32_t win32VersionValue;
  uint32_t sizeOfImage;
  uint32_t sizeOfHeaders;
  uint32_t checkSum;
  uint16_t subsystem;
  uint16_t dllCharacteristics;
  uint32_t stackAndHeap[4];
  uint32_t loaderFlags;
  uint32_t numberOfRvaAndSizes;
  DataDirectory directories[kDirectoryCount];
};
static_assert(sizeof(OptionalHeader32) == 224, "OptionalHeader32 is 224 bytes");
static_assert(offsetof(OptionalHeader32, checkSum) == 64 && offsetof(OptionalHeader32, directories) == 96,
              "OptionalHeader32 fields are where the table says");

// One entry of the section table, after the optional header.
// | offset | width | field                                     |
// | 0      | 8     | name, NUL-padded (no NUL when 8 long)      |
// | 8      | u32   | virtualSize                               |
// | 12     | u32   | virtualAddress (RVA)                      |
// | 16     | u32   | sizeOfRawData, a multiple of fileAlignment |
// | 20     | u32   | pointerToRawData (file offset)            |
// | 24     | 12    | COFF relocations and line numbers, unused |
// | 36     | u32   | characteristics                           |
struct SectionHeader {
  char name[8];
  uint32_t virtualSize;
  uint32_t virtualAddress;
  uint32_t sizeOfRawData;
  uint32_t pointerToRawData;
  uint8_t coffLinks[12];
  uint32_t characteristics;
};
static_assert(sizeof(SectionHeader) == 40, "SectionHeader is 40 bytes");

// The resource section is a tree of three levels (type, name, language)
// of directories, whose leaves are data entries. Offsets are from the
// section's start; only a data entry holds an RVA.
//
// A directory: this header, then its named entries sorted by name, then its
// entries with ids, by id.
// | offset | width | field                                  |
// | 0      | u32   | characteristics, 0                      |
// | 4      | u32   | timeDateStamp, 0 (we write no dates)    |
// | 8      | 2 x u16 | major and minor version, 0            |
// | 12     | u16   | numberOfNamedEntries                    |
// | 14     | u16   | numberOfIdEntries                       |
struct ResourceDirectory {
  uint32_t characteristics;
  uint32_t timeDateStamp;
  uint16_t version[2];
  uint16_t numberOfNamedEntries;
  uint16_t numberOfIdEntries;
};
static_assert(sizeof(ResourceDirectory) == 16, "ResourceDirectory is 16 bytes");

// | offset | width | field                                                          |
// | 0      | u32   | name: with the top bit, offset of a name string; else the id   |
// | 4      | u32   | with the top bit, offset of a subdirectory; else of a data entry |
// A name string: u16 count, then that many UTF-16 units, no terminator.
struct ResourceDirectoryEntry {
  uint32_t name;
  uint32_t offsetToData;
};
static_assert(sizeof(ResourceDirectoryEntry) == 8, "ResourceDirectoryEntry is 8 bytes");
const uint32_t kResourceHighBit = 0x80000000u;

// | offset | width | field                               |
// | 0      | u32   | dataRva: the resource's bytes (RVA)  |
// | 4      | u32   | size                                |
// | 8      | u32   | codePage                            |
// | 12     | u32   | reserved, 0                         |
struct ResourceDataEntry {
  uint32_t dataRva;
  uint32_t size;
  uint32_t codePage;
  uint32_t reserved;
};
static_assert(sizeof(ResourceDataEntry) == 16, "ResourceDataEntry is 16 bytes");

// Resource types, ids and the language of every resource the updater has.
const uint16_t kTypeIcon = 3;        // RT_ICON
const uint16_t kTypeGroupIcon = 14;  // RT_GROUP_ICON
const uint16_t kTypeVersion = 16;    // RT_VERSION
const uint16_t kTypeManifest = 24;   // RT_MANIFEST
const uint16_t kIconGroupId = 101;   // 101 ICON in resources/updater.rc
const uint16_t kVersionId = 1;       // VS_VERSION_INFO
const uint16_t kManifestId = 1;      // CREATEPROCESS_MANIFEST_RESOURCE_ID
const uint16_t kLanguageJapanese = 0x411;

// A record read from at bytes of data, or false when it does not fit.
template <typename Record>
bool ReadRecord(const std::vector<uint8_t>& data, size_t at, Record* record) {
  if (at > data.size() || sizeof(Record) > data.size() - at) return false;
  std::memcpy(record, data.data() + at, sizeof(Record));
  return true;
}

// Writes record at bytes of data, which the caller has sized to hold it.
template <typename Record>
void WriteRecord(std::vector<uint8_t>* data, size_t at, const Record& record) {
  std::memcpy(data->data() + at, &record, sizeof(Record));
}

}  // namespace pe
