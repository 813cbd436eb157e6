/*
 * Rewrites the resource section of a 32-bit Windows image and describes what that section holds.
 * ReadLayout locates the optional header, the section table, and the section that begins at the
 * resource directory's address. ReadResources turns that section into a list of resources.
 * ChangeResources checks with MovingProblem that the section may change size, edits the list
 * through ApplyChanges, and has Rebuild write a new image with the new tree, the base relocations
 * moved and the headers updated. DescribeResources reads the same list and reports the icon,
 * version and manifest, preferring Japanese entries.
 */
#include "tools/pe/resources.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "tools/messages/messages.h"
#include "tools/pe/pe_format.h"
#include "tools/pe/pe_image.h"
#include "tools/pe/resource_tree.h"

namespace pe {

namespace {

// Far more than fits before the package; past it, sizes could wrap.
const size_t kMaxResourceSection = 16 << 20;

// Where an image's headers and sections lie.
struct Layout {
  // Offsets are within the file, not RVAs.
  size_t optionalAt = 0;  // file offsets of the optional header and the section table
  size_t sectionsAt = 0;
  uint32_t pointerToSymbolTable = 0;
  OptionalHeader32 optional{};
  std::vector<SectionHeader> sections;
  // Index into sections.
  size_t resources = 0;  // index of the section that holds the resources
};

// Rounds value up to a multiple of alignment, which must be a power of two. The sum is done in 64
// bits, so values near 4 GiB do not wrap before the mask is applied. For example, AlignUp(0x1234,
// 0x200) gives 0x1400.
uint32_t AlignUp(uint64_t value, uint32_t alignment) {
  return static_cast<uint32_t>((value + alignment - 1) & ~uint64_t{alignment - 1});
}

// Zero is not a power of two, so a zero alignment is refused before the modulo in MovingProblem
// divides by it.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// How far a section reaches in memory: a zero virtual size means its raw size.
uint32_t Extent(const SectionHeader& section) {
  return section.virtualSize ? section.virtualSize : section.sizeOfRawData;
}

// The 8-byte name field need not end in a zero, so strnlen stops at the field's size.
std::string Name(const SectionHeader& section) {
  return "\"" + std::string(section.name, strnlen(section.name, sizeof section.name)) + "\"";
}

// Accepts only PE32 images with the standard optional header and all 16 data directories, so that
// OptionalHeader32 can be read and written back as one record.
std::string ReadLayout(const std::vector<uint8_t>& image, Layout* layout) {
  ImageHeaders headers;
  std::string problem = ReadHeaders(image.data(), image.size(), &headers);
  if (!problem.empty()) return Say("the image {1}", problem);
  // PE32+ is refused, because OptionalHeader32 is the only layout this code reads and writes.
  if (headers.magic != kMagicPe32) return Tr("the image is not a 32-bit one (PE32)");
  FileHeader file;
  ReadRecord(image, headers.peOffset + kPeSignatureSize, &file);
  // Matching sizeof places the section table right after the record that Rebuild writes back.
  if (file.sizeOfOptionalHeader != sizeof(OptionalHeader32)) {
    return Say("the image's optional header is {1} bytes, not 224", std::to_string(file.sizeOfOptionalHeader));
  }
  layout->pointerToSymbolTable = file.pointerToSymbolTable;
  layout->optionalAt = headers.peOffset + kPeSignatureSize + sizeof file;
  layout->sectionsAt = layout->optionalAt + sizeof(OptionalHeader32);
  ReadRecord(image, layout->optionalAt, &layout->optional);  // ReadHeaders saw it whole
  if (layout->optional.numberOfRvaAndSizes != kDirectoryCount) {
    return Say("the image has {1} data directories, not 16", std::to_string(layout->optional.numberOfRvaAndSizes));
  }
  layout->sections.resize(headers.sections.size());
  for (size_t i = 0; i < layout->sections.size(); ++i) {
    ReadRecord(image, layout->sectionsAt + i * sizeof(SectionHeader), &layout->sections[i]);
  }
  const DataDirectory& resources = layout->optional.directories[kResourceDirectory];
  // A zero address means the image has no resource directory.
  if (resources.virtualAddress == 0) return Tr("the image has no resource section");
  // The tree must begin its own section, because rebuilding replaces that whole section.
  auto found = std::find_if(layout->sections.begin(), layout->sections.end(),
                            [&](const SectionHeader& s) { return s.virtualAddress == resources.virtualAddress; });
  if (found == layout->sections.end()) return Tr("the image's resources do not start a section of their own");
  layout->resources = static_cast<size_t>(found - layout->sections.begin());
  // Summed in 64 bits, so offset plus size cannot wrap past the check.
  if (uint64_t{found->pointerToRawData} + found->sizeOfRawData > image.size()) {
    return Tr("the image's resource section is cut short");
  }
  return "";
}

std::string ReadResources(const std::vector<uint8_t>& image, Layout* layout, std::vector<Resource>* resources) {
  std::string problem = ReadLayout(image, layout);
  if (!problem.empty()) return problem;
  // The section's raw data, less the padding to the file alignment when
  // its virtual size says where it ends.
  const SectionHeader& section = layout->sections[layout->resources];
  // A raw size of 0x400 with a virtual size of 0x3A8 reads 0x3A8 bytes. A zero virtual size takes
  // all the raw data.
  uint32_t size = section.virtualSize ? std::min(section.virtualSize, section.sizeOfRawData) : section.sizeOfRawData;
  std::vector<uint8_t> bytes(image.begin() + section.pointerToRawData, image.begin() + section.pointerToRawData + size);
  return ReadResourceTree(bytes, section.virtualAddress, resources);
}

// What keeps the resource section from being rebuilt in place: it may grow
// or shrink only where nothing but the base relocations follows it, which
// nothing else points at and which may therefore move.
std::string MovingProblem(const std::vector<uint8_t>& image, const Layout& layout) {
  const OptionalHeader32& optional = layout.optional;
  // AlignUp and the modulo below depend on these alignments.
  if (!IsPowerOfTwo(optional.fileAlignment) || !IsPowerOfTwo(optional.sectionAlignment) ||
      optional.sectionAlignment < optional.fileAlignment) {
    return Tr("the image's file and section alignments are not powers of two, the first no larger");
  }
  // A certificate table of non-zero size means a signature is attached.
  if (optional.directories[kSecurityDirectory].size != 0) {
    return Tr("the image is signed, and a new resource section would void its signature");
  }
  // Rebuild copies nothing beyond the sections, so data placed there by file offset would be lost.
  if (layout.pointerToSymbolTable != 0) return Tr("the image carries a symbol table after its sections");
  const SectionHeader& resources = layout.sections[layout.resources];
  // The new tree goes to the same offset, padded to the file alignment, so that offset must
  // already be aligned.
  if (resources.pointerToRawData % optional.fileAlignment != 0) {
    return Tr("the image's resource section does not start at a multiple of its file alignment");
  }
  // Sections before the resources are copied as they stand, so each must end, both in the file and
  // in memory, by the point where the resources begin. A section without raw data takes no file
  // space and passes the file test.
  for (size_t i = 0; i < layout.resources; ++i) {
    const SectionHeader& s = layout.sections[i];
    bool rawBefore =
        s.sizeOfRawData == 0 || uint64_t{s.pointerToRawData} + s.sizeOfRawData <= resources.pointerToRawData;
    if (!rawBefore || uint64_t{s.virtualAddress} + Extent(s) > resources.virtualAddress) {
      return Say("the image's section {1} lies after its resources", Name(s));
    }
  }
  const DataDirectory& relocations = optional.directories[kBaseRelocationDirectory];
  // Only one section may follow: the one that starts at the base relocation directory, because it
  // is the only section Rebuild moves.
  for (size_t i = layout.resources + 1; i < layout.sections.size(); ++i) {
    const SectionHeader& s = layout.sections[i];
    if (i != layout.resources + 1 || s.virtualAddress != relocations.virtualAddress || relocations.size == 0) {
      return Say("the image's section {1} follows its resources and cannot move", Name(s));
    }
    // It must sit right after the resources in the file and at the next section-aligned address in
    // memory. For example, resources at 0x5000 with an extent of 0x1234 and a section alignment of
    // 0x1000 put it at 0x7000.
    if (s.pointerToRawData != resources.pointerToRawData + resources.sizeOfRawData ||
        s.virtualAddress != resources.virtualAddress + AlignUp(Extent(resources), optional.sectionAlignment)) {
      return Say("the image's section {1} does not follow its resources directly", Name(s));
    }
  }
  // The other directories do not move, so each must end before the resources begin. The resource,
  // relocation and security directories were handled above, and unused directories have size zero.
  for (size_t d = 0; d < kDirectoryCount; ++d) {
    const DataDirectory& directory = optional.directories[d];
    if (d == kResourceDirectory || d == kBaseRelocationDirectory || d == kSecurityDirectory || directory.size == 0) {
      continue;
    }
    if (uint64_t{directory.virtualAddress} + directory.size > resources.virtualAddress) {
      return Say("the image's data directory {1} lies in or after its resources", std::to_string(d));
    }
  }
  // Rebuild would drop any bytes after the last section, and a last section that is cut short
  // could not be copied.
  const SectionHeader& last = layout.sections.back();
  uint64_t end = uint64_t{last.pointerToRawData} + last.sizeOfRawData;
  if (end < image.size()) {
    return Say("the image has {1} bytes after its last section", std::to_string(image.size() - end));
  }
  if (end > image.size()) return Say("the image's section {1} is cut short", Name(last));
  return "";
}

// A named key never matches an id.
bool IsId(const ResourceKey& key, uint16_t id) { return key.name.empty() && key.id == id; }

// Replaces the data of the Japanese resource with this type and id, keeping its code page.
// Otherwise it adds one with code page 0.
void SetResource(std::vector<Resource>* resources, uint16_t type, uint16_t id, std::vector<uint8_t> data) {
  Resource* found = FindResource(resources, type, id, kLanguageJapanese);
  if (found) {
    found->data = std::move(data);
    return;
  }
  Resource resource;
  resource.type.id = type;
  resource.name.id = id;
  resource.language = kLanguageJapanese;
  resource.data = std::move(data);
  resources->push_back(std::move(resource));
}

// On success, the Japanese group kIconGroupId lists exactly the given images, each stored as an
// icon resource under a new id.
std::string ReplaceIcon(std::vector<Resource>* resources, const std::vector<IconImage>& images) {
  if (images.empty()) return Tr("the new icon has no images");
  if (images.size() > kMaxIconImages) {
    return Say("the new icon has {1} images, more than {2}", std::to_string(images.size()),
               std::to_string(kMaxIconImages));
  }
  for (size_t i = 0; i < images.size(); ++i) {
    if (images[i].data.empty()) return Say("image {1} of the new icon is empty", std::to_string(i + 1));
  }
  // The group's old images go, unless another group shows them too.
  std::set<uint16_t> oldIds, sharedIds;
  // Every icon group is read, but only a problem in our own group stops the change. A damaged
  // group of another name or language is not an error here.
  for (const Resource& r : *resources) {
    if (!IsId(r.type, kTypeGroupIcon)) continue;
    std::vector<IconImage> entries;
    std::vector<uint16_t> ids;
    std::string problem = ReadGroupIcon(r.data, &entries, &ids);
    bool ours = IsId(r.name, kIconGroupId) && r.language == kLanguageJapanese;
    if (ours && !problem.empty()) return Say("the image's icon group 101 is damaged: {1}", problem);
    (ours ? oldIds : sharedIds).insert(ids.begin(), ids.end());
  }
  // Removes the Japanese icon images that only our group listed. An image that any other group
  // also lists stays.
  resources->erase(std::remove_if(resources->begin(), resources->end(),
                                  [&](const Resource& r) {
                                    return IsId(r.type, kTypeIcon) && r.name.name.empty() &&
                                           r.language == kLanguageJapanese && oldIds.count(r.name.id) &&
                                           !sharedIds.count(r.name.id);
                                  }),
                   resources->end());
  // The new images take the lowest ids that no image left has.
  std::set<uint16_t> taken;
  for (const Resource& r : *resources) {
    if (IsId(r.type, kTypeIcon) && r.name.name.empty()) taken.insert(r.name.id);
  }
  std::vector<uint16_t> ids;
  // Takes the lowest free ids counting from 1. With 1, 2 and 5 taken, three images get 3, 4 and 6.
  for (uint16_t id = 1; ids.size() < images.size(); ++id) {
    if (!taken.count(id)) ids.push_back(id);
  }
  for (size_t i = 0; i < images.size(); ++i) SetResource(resources, kTypeIcon, ids[i], images[i].data);
  // The group is written last, naming the ids just given.
  SetResource(resources, kTypeGroupIcon, kIconGroupId, GroupIconData(images, ids));
  return "";
}

std::string ManifestProblem(const std::string& manifest) {
  std::u16string utf16;
  if (manifest.empty()) return Tr("the manifest is empty");
  if (!Utf8ToUtf16(manifest, &utf16)) return Tr("the manifest is not UTF-8 text");
  // Windows refuses to start a program whose manifest it cannot read; a
  // full check is the XML parser's, this one catches a file given by mistake.
  if (manifest.find("<assembly") == std::string::npos && manifest.find(":assembly") == std::string::npos) {
    return Tr("the manifest has no <assembly> element");
  }
  return "";
}

// Applies changes in order: icon, then version, then manifest. The first problem stops the rest
// and may leave the list partly changed, which ChangeResources then never writes back.
std::string ApplyChanges(std::vector<Resource>* resources, const ResourceChanges& changes) {
  if (changes.icon) {
    std::string problem = ReplaceIcon(resources, *changes.icon);
    if (!problem.empty()) return problem;
  }
  if (changes.version) {
    std::vector<uint8_t> data;
    std::string problem = VersionResource(*changes.version, &data);
    if (!problem.empty()) return problem;
    SetResource(resources, kTypeVersion, kVersionId, std::move(data));
  }
  if (changes.manifest) {
    std::string problem = ManifestProblem(*changes.manifest);
    if (!problem.empty()) return problem;
    // The manifest is stored as its UTF-8 bytes, exactly as given.
    SetResource(resources, kTypeManifest, kManifestId,
                std::vector<uint8_t>(changes.manifest->begin(), changes.manifest->end()));
  }
  return "";
}

// The image with the resource section made of resources, and the base
// relocations, if they follow it, moved to follow the new one.
std::string Rebuild(const std::vector<uint8_t>& image, const Layout& layout, const std::vector<Resource>& resources,
                    std::vector<uint8_t>* rebuilt) {
  OptionalHeader32 optional = layout.optional;
  std::vector<SectionHeader> sections = layout.sections;
  SectionHeader& section = sections[layout.resources];
  // The tree is laid out for the section's unchanged address.
  std::vector<uint8_t> tree = WriteResourceTree(resources, section.virtualAddress);
  if (tree.size() > kMaxResourceSection) return Tr("the resources would pass 16 MiB");
  // Padded to the file alignment in the file: 0x1234 bytes with an alignment of 0x200 take 0x1400.
  uint32_t rawSize = AlignUp(tree.size(), optional.fileAlignment);
  // SizeOfInitializedData changes by the change in raw size, so 0x1000 growing to 0x1400 adds
  // 0x400. The sum is signed and clamped at zero, so a header that undercounted cannot wrap.
  int64_t initialized = int64_t{optional.sizeOfInitializedData} + rawSize - section.sizeOfRawData;
  optional.sizeOfInitializedData = static_cast<uint32_t>(std::max<int64_t>(initialized, 0));
  // The exact size of the tree, which ReadResources later uses to leave the padding out.
  section.virtualSize = static_cast<uint32_t>(tree.size());
  section.sizeOfRawData = rawSize;
  optional.directories[kResourceDirectory] = {section.virtualAddress, section.virtualSize};

  // The headers and every section before the resources are copied unchanged. MovingProblem showed
  // that all of them end by this offset.
  rebuilt->assign(image.begin(), image.begin() + section.pointerToRawData);
  rebuilt->insert(rebuilt->end(), tree.begin(), tree.end());
  // Zero padding up to the aligned raw size.
  rebuilt->resize(section.pointerToRawData + rawSize, 0);
  // True only when a section follows, which MovingProblem allowed only for the base relocations.
  if (layout.resources + 1 < sections.size()) {
    SectionHeader& relocations = sections[layout.resources + 1];
    rebuilt->insert(rebuilt->end(), image.begin() + relocations.pointerToRawData,
                    image.begin() + relocations.pointerToRawData + relocations.sizeOfRawData);
    // The next section-aligned address after the new resources. The directory's RVA moves by the
    // same amount, and unsigned wraparound makes this work when the section shrank too.
    uint32_t address = section.virtualAddress + AlignUp(section.virtualSize, optional.sectionAlignment);
    optional.directories[kBaseRelocationDirectory].virtualAddress += address - relocations.virtualAddress;
    relocations.virtualAddress = address;
    relocations.pointerToRawData = section.pointerToRawData + rawSize;
  }
  const SectionHeader& last = sections.back();
  // Covers the last section, rounded up to the section alignment.
  optional.sizeOfImage = AlignUp(uint64_t{last.virtualAddress} + Extent(last), optional.sectionAlignment);

  // The new headers overwrite the copied ones at the same offsets and with the same sizes.
  WriteRecord(rebuilt, layout.optionalAt, optional);
  for (size_t i = 0; i < sections.size(); ++i) {
    WriteRecord(rebuilt, layout.sectionsAt + i * sizeof(SectionHeader), sections[i]);
  }
  // A zero checksum is left at zero. Otherwise the checksum is computed once every other byte is
  // final, with its own field counted as zero.
  if (optional.checkSum != 0) {
    size_t checkSumAt = layout.optionalAt + offsetof(OptionalHeader32, checkSum);
    WriteRecord(rebuilt, checkSumAt, ImageCheckSum(*rebuilt, checkSumAt));
  }
  return "";
}

// Returns the resource in the given language, or else the first of that type and id in list order.
// After ReadResourceTree's sort, that first one has the lowest language.
const Resource* Preferred(const std::vector<Resource>& resources, uint16_t type, uint16_t id, uint16_t language) {
  const Resource* first = nullptr;
  for (const Resource& r : resources) {
    if (!IsId(r.type, type) || !IsId(r.name, id)) continue;
    if (r.language == language) return &r;
    if (!first) first = &r;
  }
  return first;
}

// The level of the manifest's requestedExecutionLevel element, or "".
std::string ExecutionLevel(const std::string& manifest) {
  // Only the first requestedExecutionLevel is examined, up to the '>' that closes its tag, or to
  // the end of the text if there is none.
  size_t element = manifest.find("requestedExecutionLevel");
  if (element == std::string::npos) return "";
  size_t end = manifest.find('>', element);
  // Starting at element + 1 keeps at - 1 within the text, and requiring white space before "level"
  // skips any attribute whose name merely ends in it. For <requestedExecutionLevel level =
  // 'asInvoker' uiAccess="false"/> this returns asInvoker.
  for (size_t at = manifest.find("level", element + 1); at < end; at = manifest.find("level", at + 1)) {
    if (!std::isspace(static_cast<unsigned char>(manifest[at - 1]))) continue;
    size_t p = at + 5;
    while (p < end && std::isspace(static_cast<unsigned char>(manifest[p]))) ++p;
    if (p >= end || manifest[p] != '=') continue;
    ++p;
    while (p < end && std::isspace(static_cast<unsigned char>(manifest[p]))) ++p;
    if (p >= end || (manifest[p] != '"' && manifest[p] != '\'')) continue;
    // The value ends at the same kind of quote that opened it. A value left unclosed before the
    // tag ends gives "".
    size_t close = manifest.find(manifest[p], p + 1);
    if (close >= end) return "";
    return manifest.substr(p + 1, close - p - 1);
  }
  return "";
}

// With no group, returns "" and leaves the icon empty. Each image is looked up in the group's own
// language first.
std::string DescribeIcon(const std::vector<Resource>& resources, std::vector<IconImage>* icon) {
  const Resource* group = Preferred(resources, kTypeGroupIcon, kIconGroupId, kLanguageJapanese);
  if (!group) return "";
  std::vector<uint16_t> ids;
  std::string problem = ReadGroupIcon(group->data, icon, &ids);
  if (!problem.empty()) return Say("the image's icon group 101 is damaged: {1}", problem);
  for (size_t i = 0; i < ids.size(); ++i) {
    const Resource* image = Preferred(resources, kTypeIcon, ids[i], group->language);
    if (!image) return Say("the image's icon group 101 shows image {1}, which it lacks", std::to_string(ids[i]));
    (*icon)[i].data = image->data;
  }
  return "";
}

}  // namespace

// The resources are read, and so checked, even when nothing is to change. In that case the image
// is left alone and only a read problem is returned. The image is replaced only when every step
// succeeds.
std::string ChangeResources(std::vector<uint8_t>* image, const ResourceChanges& changes) {
  Layout layout;
  std::vector<Resource> resources;
  std::string problem = ReadResources(*image, &layout, &resources);
  if (!problem.empty() || (!changes.icon && !changes.version && !changes.manifest)) return problem;
  problem = MovingProblem(*image, layout);
  if (problem.empty()) problem = ApplyChanges(&resources, changes);
  std::vector<uint8_t> rebuilt;
  if (problem.empty()) problem = Rebuild(*image, layout, resources, &rebuilt);
  if (problem.empty()) image->swap(rebuilt);
  return problem;
}

// The summary is reset only after the resources have been read, so a later problem leaves it
// partly filled.
std::string DescribeResources(const std::vector<uint8_t>& image, ResourceSummary* summary) {
  Layout layout;
  std::vector<Resource> resources;
  std::string problem = ReadResources(image, &layout, &resources);
  if (!problem.empty()) return problem;
  *summary = ResourceSummary();
  problem = DescribeIcon(resources, &summary->icon);
  if (!problem.empty()) return problem;
  if (const Resource* version = Preferred(resources, kTypeVersion, kVersionId, kLanguageJapanese)) {
    problem = ReadVersionResource(version->data, &summary->version);
    if (!problem.empty()) return Say("the image's version resource is damaged: {1}", problem);
    summary->hasVersion = true;
  }
  if (const Resource* manifest = Preferred(resources, kTypeManifest, kManifestId, kLanguageJapanese)) {
    summary->hasManifest = true;
    summary->manifest.assign(manifest->data.begin(), manifest->data.end());
    summary->executionLevel = ExecutionLevel(summary->manifest);
    // Only the exact value requireAdministrator counts.
    summary->asksForAdministrator = summary->executionLevel == "requireAdministrator";
  }
  return "";
}

}  // namespace pe
