#include "tools/base/printing.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/platform/host.h"
#include "tools/base/shown_text.h"
#include "tools/messages/messages.h"

using base::ShownText;

// Subjects may be paths from a folder listing and problems may quote them,
// so every message is shown escaped: one line, whatever the names hold.
void Complain(const std::string& subject, const std::string& problem) {
  if (subject.empty()) {
    host::Printf(stderr, "updpack: %s\n", ShownText(problem).c_str());
  } else {
    host::Printf(stderr, "updpack: %s: %s\n", ShownText(subject).c_str(), ShownText(problem).c_str());
  }
}

void Warn(const std::string& subject, const std::string& problem) {
  host::Printf(stderr, "updpack: %s\n", Say("warning: {1}: {2}", ShownText(subject), ShownText(problem)).c_str());
}

std::string DisplayName(const char* name) {
  auto utf8 = host::ShiftJisToUtf8(name);
  return ShownText(utf8 ? *utf8 : name);
}

std::string Utf8Name(const std::string& sjis) {
  auto utf8 = host::ShiftJisToUtf8(sjis);
  return utf8 ? *utf8 : DisplayName(sjis.c_str());
}

std::string StatusHex(uint32_t status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", status);
  return text;
}

std::string HexOf(const uint8_t* bytes, size_t count) {
  std::string hex;
  for (size_t i = 0; i < count; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    hex += pair;
  }
  return hex;
}

std::string DigestHex(const PackageChecksum& state) {
  uint8_t digest[kChecksumSize];
  std::memcpy(digest, &state, sizeof digest);
  return HexOf(digest, sizeof digest);
}

namespace {

// The terminal columns text takes. Terminals give CJK characters two
// columns; every character from U+1100 on is counted so but the half-width
// katakana (U+FF61..U+FF9F), which holds for the names Shift_JIS can carry.
size_t Columns(const std::string& text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length > text.size() - i) break;
    uint32_t point = lead;
    if (length == 2) point = 0x80;
    if (length == 3) {
      point = (lead & 0x0F) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6 |
              (static_cast<unsigned char>(text[i + 2]) & 0x3F);
    }
    if (length == 4) point = 0x10000;
    columns += point >= 0x1100 && !(point >= 0xFF61 && point <= 0xFF9F) ? 2 : 1;
    i += length;
  }
  return columns;
}

}  // namespace

std::string PadToWidth(const std::string& text, size_t width) {
  size_t columns = Columns(text);
  return columns >= width ? text : text + std::string(width - columns, ' ');
}

std::string PadLeft(const std::string& text, size_t width) {
  size_t columns = Columns(text);
  return columns >= width ? text : std::string(width - columns, ' ') + text;
}
