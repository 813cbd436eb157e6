/*
 * Builds and parses the VS_VERSIONINFO resource as a tree of Node values. VersionResource fills a
 * tree with the fixed versions, a StringFileInfo holding one Japanese string table and a
 * VarFileInfo translation, and AppendNode writes it out depth first. ReadVersionResource rebuilds
 * a tree with ReadNode and picks the fixed versions and the known strings back out. Both
 * directions align nodes and values to 4 bytes counted from the start of the buffer, so the buffer
 * must begin at the resource's first byte. The converters at the end move the fields' UTF-8 to and
 * from the resource's UTF-16.
 */
#include "tools/pe/version_info.h"

#include <algorithm>

#include "tools/messages/messages.h"
#include "tools/pe/pe_format.h"

namespace pe {

namespace {

// Every node of the version resource, from VS_VERSIONINFO down to one string:
// | offset | width | field                                                          |
// | 0      | u16   | length: the node's bytes, its children included                 |
// | 2      | u16   | valueLength: bytes if binary, UTF-16 units (NUL counted) if text |
// | 4      | u16   | type: 0 binary, 1 text                                          |
// | 6      | ...   | key: UTF-16, NUL-terminated                                     |
// then the value and each child, each at a multiple of 4 from the
// resource's start.
struct VersionNodeHeader {
  uint16_t length;
  uint16_t valueLength;
  uint16_t type;
};
static_assert(sizeof(VersionNodeHeader) == 6, "VersionNodeHeader is 6 bytes");

// The value of the root node, VS_VERSIONINFO (VS_FIXEDFILEINFO).
// | offset | width   | field                                                |
// | 0      | u32     | signature 0xfeef04bd                                 |
// | 4      | u32     | structureVersion 0x00010000                          |
// | 8      | 2 x u32 | fileVersion: major << 16 | minor, build << 16 | revision |
// | 16     | 2 x u32 | productVersion, the same way                         |
// | 24     | u32     | fileFlagsMask 0x3f                                   |
// | 28     | u32     | fileFlags 0 (not a debug, patched or private build)  |
// | 32     | u32     | fileOs 0x40004 (VOS_NT_WINDOWS32)                    |
// | 36     | u32     | fileType 1 (VFT_APP)                                 |
// | 40     | u32     | fileSubtype 0                                        |
// | 44     | 2 x u32 | fileDate 0                                           |
struct FixedFileInfo {
  uint32_t signature;
  uint32_t structureVersion;
  uint32_t fileVersion[2];
  uint32_t productVersion[2];
  uint32_t fileFlagsMask;
  uint32_t fileFlags;
  uint32_t fileOs;
  uint32_t fileType;
  uint32_t fileSubtype;
  uint32_t fileDate[2];
};
static_assert(sizeof(FixedFileInfo) == 52, "FixedFileInfo is 52 bytes");

const uint32_t kFixedSignature = 0xfeef04bd;
const uint16_t kBinary = 0;
const uint16_t kText = 1;
const uint16_t kCodePageUtf16 = 1200;
// Root, StringFileInfo, string table, string: nothing we read lies deeper.
const int kMaxDepth = 4;

// One node in memory. value holds the raw bytes, with text already in UTF-16 and ending in its
// NUL. valueLength is the header's count as written or as read. children keep their order.
struct Node {
  std::u16string key;
  uint16_t type = kText;
  uint16_t valueLength = 0;
  std::vector<uint8_t> value;
  std::vector<Node> children;
};

// Zero-fills up to the next multiple of 4: a size of 13 becomes 16, and 16 stays 16. Offsets count
// from the start of out, which is why out must hold the resource from its first byte.
void PadTo4(std::vector<uint8_t>* out) { out->resize((out->size() + 3) & ~size_t{3}); }

// Writes each unit low byte first and ends with a NUL unit, so u"ab" gives 6 bytes.
void AppendUtf16(std::vector<uint8_t>* out, const std::u16string& text) {
  for (char16_t unit : text) {
    out->push_back(static_cast<uint8_t>(unit));
    out->push_back(static_cast<uint8_t>(unit >> 8));
  }
  out->push_back(0);
  out->push_back(0);
}

// False when the node passes the 64 KiB that its length can say.
bool AppendNode(std::vector<uint8_t>* out, const Node& node) {
  // The node starts on a 4-byte boundary. Its 6-byte header is reserved first and filled at the
  // end, once the length covering key, value and every child is known. Padding after the last
  // child is not counted, because the next sibling adds it before its own start.
  PadTo4(out);
  size_t start = out->size();
  out->resize(start + sizeof(VersionNodeHeader));
  AppendUtf16(out, node.key);
  // A node with no value goes straight from its key to its first child, which pads itself.
  if (!node.value.empty()) {
    PadTo4(out);
    out->insert(out->end(), node.value.begin(), node.value.end());
  }
  for (const Node& child : node.children) {
    if (!AppendNode(out, child)) return false;
  }
  size_t length = out->size() - start;
  // A child's failure has already returned above, so this catches a node whose own total, children
  // included, passes 65535 bytes.
  if (length > UINT16_MAX) return false;
  WriteRecord(out, start, VersionNodeHeader{static_cast<uint16_t>(length), node.valueLength, node.type});
  return true;
}

// valueLength counts UTF-16 units plus the terminating NUL, so "1.2" gives 4 while value holds 8
// bytes.
Node TextNode(const std::u16string& key, const std::u16string& text) {
  Node node;
  node.key = key;
  node.valueLength = static_cast<uint16_t>(text.size() + 1);
  AppendUtf16(&node.value, text);
  return node;
}

// Packs a four-part version into the two fixed-info words: {1, 2, 0, 3} gives High 0x00010002 and
// Low 0x00000003.
uint32_t High(const uint16_t version[4]) { return uint32_t{version[0]} << 16 | version[1]; }
uint32_t Low(const uint16_t version[4]) { return uint32_t{version[2]} << 16 | version[3]; }

struct NamedString {
  const char16_t* key;
  std::string VersionInfo::*field;
  const char* what;
};
// Writing and reading both walk this table, so a string added here is written and read back alike.
// what names the field in error messages, passed through Tr.
const NamedString kStrings[] = {
    {u"CompanyName", &VersionInfo::companyName, N_("company name")},
    {u"FileDescription", &VersionInfo::fileDescription, N_("file description")},
    {u"FileVersion", &VersionInfo::fileVersionText, N_("file version text")},
    {u"LegalCopyright", &VersionInfo::legalCopyright, N_("copyright")},
    {u"ProductName", &VersionInfo::productName, N_("product name")},
    {u"ProductVersion", &VersionInfo::productVersionText, N_("product version text")},
};

// The node that starts at at and ends by end, its children read down to
// depth kMaxDepth; false when it does not fit there.
bool ReadNode(const std::vector<uint8_t>& data, size_t at, size_t end, int depth, Node* node) {
  VersionNodeHeader header;
  // The header must fit, and its length must cover at least the header and stay within end, the
  // parent's end, so a child can never reach past its parent.
  if (!ReadRecord(data, at, &header) || header.length < sizeof header || header.length > end - at) return false;
  size_t nodeEnd = at + header.length;
  size_t p = at + sizeof header;
  // The key is read up to its NUL unit; a key with no NUL inside the node fails the node.
  for (;; p += 2) {
    if (p + 2 > nodeEnd) return false;
    char16_t unit = static_cast<char16_t>(data[p] | data[p + 1] << 8);
    if (unit == 0) break;
    node->key.push_back(unit);
  }
  // Steps past the NUL and rounds up to 4: a NUL at offset 36 puts the value at 40.
  p = (p + 2 + 3) & ~size_t{3};
  node->type = header.type;
  node->valueLength = header.valueLength;
  // Text lengths are in UTF-16 units, so a valueLength of 4 means 8 bytes; binary lengths are
  // already bytes.
  size_t valueSize = header.type == kText ? size_t{header.valueLength} * 2 : header.valueLength;
  // Some writers count a text value in bytes: keep what fits in the node.
  if (p > nodeEnd) p = nodeEnd;
  size_t valueEnd = p + std::min(valueSize, nodeEnd - p);
  // A binary value must fit whole, while a text value is cut at the node's end.
  if (header.type != kText && valueEnd - p != valueSize) return false;
  node->value.assign(data.begin() + p, data.begin() + valueEnd);
  // At the deepest level, the rest of the node is skipped unread.
  if (depth == kMaxDepth) return true;
  // Children start at the next 4-byte boundary after the value and are read while a whole header
  // still fits. Each following child starts at the previous child's length, rounded up to 4.
  for (p = (valueEnd + 3) & ~size_t{3}; p + sizeof header <= nodeEnd;) {
    Node child;
    if (!ReadNode(data, p, nodeEnd, depth + 1, &child)) return false;
    VersionNodeHeader childHeader;
    ReadRecord(data, p, &childHeader);
    p = (p + childHeader.length + 3) & ~size_t{3};
    node->children.push_back(std::move(child));
  }
  return true;
}

// Decodes value up to its first NUL unit or its end, dropping a trailing odd byte.
std::u16string TextValue(const Node& node) {
  std::u16string text;
  for (size_t i = 0; i + 1 < node.value.size(); i += 2) {
    char16_t unit = static_cast<char16_t>(node.value[i] | node.value[i + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace

std::string VersionResource(const VersionInfo& info, std::vector<uint8_t>* data) {
  Node table;
  table.key = u"041104b0";
  for (const NamedString& named : kStrings) {
    const std::string& text = info.*named.field;
    // Empty strings are left out of the table rather than written as empty values.
    if (text.empty()) continue;
    std::u16string utf16;
    if (!Utf8ToUtf16(text, &utf16)) return Say("the version's {1} is not UTF-8 text", Tr(named.what));
    // A NUL inside would end the string early when TextValue reads it back, so the text is refused
    // rather than cut.
    if (utf16.find(u'\0') != std::u16string::npos) {
      return Say("the version's {1} holds a NUL character", Tr(named.what));
    }
    table.children.push_back(TextNode(named.key, utf16));
  }
  Node strings;
  strings.key = u"StringFileInfo";
  strings.children.push_back(table);

  Node translation;
  translation.key = u"Translation";
  translation.type = kBinary;
  translation.valueLength = 4;
  // Language first, then code page, each with its low byte first.
  translation.value = {kLanguageJapanese & 0xff, kLanguageJapanese >> 8, kCodePageUtf16 & 0xff, kCodePageUtf16 >> 8};
  Node variables;
  variables.key = u"VarFileInfo";
  variables.children.push_back(translation);

  // Value-initialised, so fileFlags, fileSubtype and fileDate stay 0 and the same info always
  // gives the same bytes.
  FixedFileInfo fixed{};
  fixed.signature = kFixedSignature;
  fixed.structureVersion = 0x00010000;
  fixed.fileVersion[0] = High(info.fileVersion);
  fixed.fileVersion[1] = Low(info.fileVersion);
  fixed.productVersion[0] = High(info.productVersion);
  fixed.productVersion[1] = Low(info.productVersion);
  fixed.fileFlagsMask = 0x3f;
  fixed.fileOs = 0x40004;
  fixed.fileType = 1;
  Node root;
  root.key = u"VS_VERSION_INFO";
  root.type = kBinary;
  root.valueLength = sizeof fixed;
  root.value.resize(sizeof fixed);
  WriteRecord(&root.value, 0, fixed);
  // The string table comes before VarFileInfo; both are copies of the nodes built above.
  root.children = {strings, variables};

  // Cleared first so that alignment counts from the resource's first byte.
  data->clear();
  if (!AppendNode(data, root)) return Tr("the version information passes the 64 KiB a version resource can hold");
  return "";
}

std::string ReadVersionResource(const std::vector<uint8_t>& data, VersionInfo* info) {
  Node root;
  // Depth starts at 1 for the root, so children are read down to a single string at depth 4.
  if (!ReadNode(data, 0, data.size(), 1, &root)) return Tr("its nodes overrun their lengths");
  if (root.key != u"VS_VERSION_INFO") return Tr("its root is not VS_VERSION_INFO");
  FixedFileInfo fixed;
  // A root value shorter than 52 bytes, or one without the signature, fails.
  if (!ReadRecord(root.value, 0, &fixed) || fixed.signature != kFixedSignature) {
    return Tr("it lacks the fixed file information");
  }
  *info = VersionInfo();
  // Even indexes take the high half of a word and odd ones the low half: words 0x00010002 and
  // 0x00000003 give 1, 2, 0, 3.
  for (int i = 0; i < 4; ++i) {
    int shift = i % 2 == 0 ? 16 : 0;
    info->fileVersion[i] = static_cast<uint16_t>(fixed.fileVersion[i / 2] >> shift);
    info->productVersion[i] = static_cast<uint16_t>(fixed.productVersion[i / 2] >> shift);
  }
  // Only the first StringFileInfo that has a table counts, and only that first table. Unknown keys
  // are ignored, and a key given twice keeps its last value.
  for (const Node& child : root.children) {
    if (child.key != u"StringFileInfo" || child.children.empty()) continue;
    for (const Node& string : child.children.front().children) {
      for (const NamedString& named : kStrings) {
        if (string.key == named.key) info->*named.field = Utf16ToUtf8(TextValue(string));
      }
    }
    break;
  }
  return "";
}

bool Utf8ToUtf16(const std::string& text, std::u16string* utf16) {
  utf16->clear();
  for (size_t i = 0; i < text.size();) {
    uint8_t lead = static_cast<uint8_t>(text[i]);
    // The lead byte sets the sequence length: below 0x80 one byte, 0xc2 to 0xdf two, 0xe0 to 0xef
    // three, 0xf0 to 0xf4 four. Any other lead, such as a continuation byte or 0xc0, fails.
    size_t length = lead < 0x80                   ? 1
                    : lead >= 0xc2 && lead < 0xe0 ? 2
                    : lead >= 0xe0 && lead < 0xf0 ? 3
                    : lead >= 0xf0 && lead < 0xf5 ? 4
                                                  : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The lead keeps its low 7 - length bits. For "é", bytes c3 a9: 0xc3 & 0x1f is 0x03, and 0x03
    // << 6 | 0x29 gives 0xe9.
    uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
      uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = code << 6 | (next & 0x3f);
    }
    const uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (e0 80 80 would decode below 0x800), values past U+10FFFF and encoded
    // surrogates.
    if (code < kShortest[length] || code > 0x10ffff || (code >= 0xd800 && code < 0xe000)) return false;
    // Past U+FFFF, a surrogate pair is written. For U+1F600, subtracting 0x10000 gives 0xf600,
    // which becomes 0xd83d then 0xde00.
    if (code >= 0x10000) {
      utf16->push_back(static_cast<char16_t>(0xd800 + ((code - 0x10000) >> 10)));
      utf16->push_back(static_cast<char16_t>(0xdc00 + ((code - 0x10000) & 0x3ff)));
    } else {
      utf16->push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return true;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string utf8;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    // A high surrogate followed by a low one combines into one code point; either one alone
    // becomes U+FFFD, so this direction never fails.
    if (code >= 0xd800 && code < 0xdc00 && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000) {
      code = 0x10000 + ((code - 0xd800) << 10) + (text[++i] - 0xdc00);
    } else if (code >= 0xd800 && code < 0xe000) {
      code = 0xfffd;  // a lone surrogate
    }
    // Writes one to four bytes according to the code point's range, the reverse of the decoding
    // above.
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
      utf8 += static_cast<char>(0xc0 | code >> 6);
      utf8 += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      utf8 += static_cast<char>(0xe0 | code >> 12);
      utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3f));
      utf8 += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      utf8 += static_cast<char>(0xf0 | code >> 18);
      utf8 += static_cast<char>(0x80 | (code >> 12 & 0x3f));
      utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3f));
      utf8 += static_cast<char>(0x80 | (code & 0x3f));
    }
  }
  return utf8;
}

// True when any text option was given; origins are not looked at.
bool VersionChoices::Any() const {
  return !fileVersion.empty() || !productVersion.empty() || !productName.empty() || !company.empty() ||
         !description.empty() || !copyright.empty();
}

}  // namespace pe
