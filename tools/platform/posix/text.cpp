// Shift_JIS through iconv's CP932. Unlike Windows' code page 932, iconv
// also maps a few look-alikes (U+203E OVERLINE to '~', U+2014 EM DASH to
// 0x815C, which reads back as U+2015, ...): a name is refused unless its
// stored form reads back as itself, so that both builds refuse the same
// names. The one exception is U+00A5 YEN SIGN, kept as the 0x5C that
// iconv gives: the stored-name check then refuses it as the backslash it
// becomes, where the Windows build refuses it as a character 932 lacks.
#include <iconv.h>

#include <vector>

#include "tools/platform/host.h"

namespace host {

namespace {

std::optional<std::string> Convert(const char* to, const char* from, const std::string& text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::vector<char> out(text.size() * 4 + 4);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
  return std::string(out.data(), static_cast<size_t>(outPtr - out.data()));
}

}  // namespace

std::optional<std::string> ShiftJisToUtf8(const std::string& text) { return Convert("UTF-8", "CP932", text); }

std::optional<std::string> Utf8ToShiftJis(const std::string& text) {
  auto stored = Convert("CP932", "UTF-8", text);
  if (!stored) return std::nullopt;
  std::string expected;
  for (size_t i = 0; i < text.size(); ++i) {
    bool yen = text.compare(i, 2, "\xC2\xA5") == 0;
    expected += yen ? '\\' : text[i];
    i += yen ? 1 : 0;
  }
  auto readBack = ShiftJisToUtf8(*stored);
  if (!readBack || *readBack != expected) return std::nullopt;
  return stored;
}

std::string HostNameOfStored(const std::string& component) {
  auto utf8 = ShiftJisToUtf8(component);
  return utf8 ? *utf8 : component;
}

}  // namespace host
