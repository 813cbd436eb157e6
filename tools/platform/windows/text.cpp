// Shift_JIS through Windows' own code page 932, as the game's system reads
// the names. WC_NO_BEST_FIT_CHARS and lpUsedDefaultChar: a character that
// 932 cannot hold is refused, never replaced by '?' or a look-alike.
// Where the two builds differ: iconv's CP932 on Linux also takes U+00A5 YEN
// SIGN (as 0x5C) and U+203E OVERLINE (as 0x7E), which Windows refuses here;
// 0x5C then fails the stored-name check there, and a name with '~' is
// accepted by both as the character it is.
#include <vector>

#include "tools/platform/host.h"
#include "tools/platform/windows/wide.h"

namespace host {

namespace {

const UINT kShiftJis = 932;

std::optional<std::wstring> ToWide(UINT codePage, const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

}  // namespace

// Without MB_ERR_INVALID_CHARS, as the ANSI file calls convert: a byte that
// is no character still names something.
std::string HostNameOfStored(const std::string& component) {
  if (component.empty()) return "";
  int size = static_cast<int>(component.size());
  int length = MultiByteToWideChar(kShiftJis, 0, component.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(kShiftJis, 0, component.data(), size, &wide[0], length);
  return Utf8(wide);
}

std::optional<std::string> ShiftJisToUtf8(const std::string& text) {
  auto wide = ToWide(kShiftJis, text);
  if (!wide) return std::nullopt;
  return Utf8(*wide);
}

std::optional<std::string> Utf8ToShiftJis(const std::string& text) {
  auto wide = ToWide(CP_UTF8, text);
  if (!wide) return std::nullopt;
  if (wide->empty()) return std::string();
  BOOL usedDefault = FALSE;
  int length = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide->data(), static_cast<int>(wide->size()),
                                   nullptr, 0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  std::string stored(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide->data(), static_cast<int>(wide->size()), &stored[0],
                      length, nullptr, &usedDefault);
  if (usedDefault) return std::nullopt;
  return stored;
}

}  // namespace host
