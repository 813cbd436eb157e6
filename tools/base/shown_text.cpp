/*
 * Copies text byte by byte, keeping printable ASCII and well-formed UTF-8 characters from U+00A0
 * up, and writing every other byte as \xNN. HoldsControlByte is a separate test for bytes below
 * 0x20 and DEL.
 */
#include "tools/base/shown_text.h"

#include <cstdio>

namespace base {

namespace {

bool IsContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// The length of the well-formed UTF-8 character at text[i] from U+00A0 on
// (below that only printable ASCII is shown as is), or 0.
size_t ShowableLength(const std::string& text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  // Leads 0x80 to 0xC1 and above 0xF4 give 0: they are continuation bytes, overlong two-byte
  // leads, or would pass U+10FFFF.
  size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  // A character cut off at the end of text is rejected, so each of its bytes is escaped.
  if (length == 0 || text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return 0;
  }
  unsigned char second = static_cast<unsigned char>(text[i + 1]);
  // For example, "\xc2\x9b" is the C1 CSI and is escaped as \xC2\x9B, while "\xc2\xa0" is kept.
  if (lead == 0xC2 && second < 0xA0) return 0;  // C1 controls
  if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
  if (lead == 0xED && second > 0x9F) return 0;  // surrogates
  if (lead == 0xF0 && second < 0x90) return 0;  // overlong
  if (lead == 0xF4 && second > 0x8F) return 0;  // past U+10FFFF
  return length;
}

}  // namespace

std::string ShownText(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    size_t length = byte >= 0x20 && byte < 0x7F ? 1 : ShowableLength(text, i);
    if (length > 0) {
      shown.append(text, i, length);
      i += length;
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    shown += hex;
    // Only the rejected byte is consumed, so a valid character starting at the next byte is still
    // kept.
    ++i;
  }
  return shown;
}

bool HoldsControlByte(const std::string& text) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace base
