#include "package/names.h"

#include <stdint.h>
#include <string.h>

#include "platform/shift_jis.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The first three bytes as one number, to compare names without a call each.
constexpr uint32_t Letters(const char* name) {
  return static_cast<uint8_t>(name[0]) | static_cast<uint8_t>(name[1]) << 8 | static_cast<uint8_t>(name[2]) << 16;
}

// Windows opens CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9 as devices in
// every folder, whatever extension follows and with trailing spaces before
// it: writing an entry there would report success and store nothing. '.' and
// ' ' are never trail bytes, so the component is cut bytewise.
bool IsDeviceComponent(const char* start, const char* end) {
  const char* stop = start;
  while (stop < end && *stop != '.') ++stop;
  while (stop > start && stop[-1] == ' ') --stop;
  if (stop - start != 3 && stop - start != 4) return false;
  char base[5] = {};
  memcpy(base, start, static_cast<size_t>(stop - start));
  FoldAsciiCase(base);
  uint32_t letters = Letters(base);
  if (base[3] != '\0') {
    bool port = letters == Letters("com") || letters == Letters("lpt");
    return port && base[3] >= '1' && base[3] <= '9';
  }
  return letters == Letters("con") || letters == Letters("prn") || letters == Letters("aux") ||
         letters == Letters("nul");
}

// The component's last byte is a character of its own: '.' and ' ' are never
// trail bytes.
EntryNameFault ComponentFault(const char* start, const char* end) {
  if (start == end) return kNameEmptyComponent;
  if (end[-1] == '.' || end[-1] == ' ') return kNameTrailingDotOrSpace;
  if (IsDeviceComponent(start, end)) return kNameDevice;
  return kNameSafe;
}

}  // namespace

void FoldAsciiCase(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text + 0x20);
  }
}

EntryNameFault EntryNameFaultOf(const char* name) {
  if (IsSeparator(name[0])) return kNameFromRoot;
  const char* component = name;
  for (const char* p = name;; p += ShiftJisCharLength(p)) {
    unsigned char byte = static_cast<unsigned char>(*p);
    if (byte == '\0' || IsSeparator(*p)) {
      EntryNameFault fault = ComponentFault(component, p);
      if (fault != kNameSafe || byte == '\0') return fault;
      component = p + 1;
      continue;
    }
    // Trail bytes are 0x40 or more, so every control byte and every one of
    // these but '|' is a character of its own; a trail byte 0x7C is skipped.
    if (byte < 0x20) return kNameControlByte;
    if (strchr("<>:\"|?*", byte) != nullptr) return kNameReservedCharacter;
  }
}

int IsSafeEntryName(const char* name) { return EntryNameFaultOf(name) == kNameSafe; }
