#include "package/names.h"

#include <string.h>

#include "platform/shift_jis.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Windows drops trailing dots and spaces from a component, so any component
// of dots and spaces with two dots or more may name the parent folder.
bool IsDotsComponent(const char* start, const char* end) {
  int dots = 0;
  for (const char* p = start; p < end; ++p) {
    if (*p == '.') ++dots;
    else if (*p != ' ') return false;
  }
  return dots >= 2;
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
  if (base[3] != '\0') {
    bool port = memcmp(base, "com", 3) == 0 || memcmp(base, "lpt", 3) == 0;
    return port && base[3] >= '1' && base[3] <= '9';
  }
  return strcmp(base, "con") == 0 || strcmp(base, "prn") == 0 || strcmp(base, "aux") == 0 ||
         strcmp(base, "nul") == 0;
}

}  // namespace

void FoldAsciiCase(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text + 0x20);
  }
}

int IsSafeEntryName(const char* name) {
  if (IsSeparator(name[0])) return 0;
  const char* component = name;
  const char* p = name;
  for (;;) {
    unsigned char byte = static_cast<unsigned char>(*p);
    // A trail byte is never below 0x20, so every control byte is seen here.
    if (byte == ':' || (byte != '\0' && byte < 0x20)) return 0;
    if (byte == '\0' || IsSeparator(*p)) {
      if (IsDotsComponent(component, p) || IsDeviceComponent(component, p)) return 0;
      if (byte == '\0') return 1;
      component = ++p;
      continue;
    }
    p += ShiftJisCharLength(p);
  }
}
