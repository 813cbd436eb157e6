// The Japanese catalogue travels inside updpack.exe as a resource, so that
// there is no file beside the tool to lose.
#include "tools/platform/language.h"

#include <windows.h>

#include "tools/messages/catalogue.h"
#include "tools/messages/messages.h"

namespace host {

namespace {

Catalogue japanese;

const char* Lookup(const char* english) { return japanese.Find(english); }

}  // namespace

Language UserLanguage() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::Japanese : Language::English;
}

void UseLanguage(Language language) {
  SetTranslator(nullptr);
  if (language == Language::English) return;
  HRSRC found = FindResourceW(nullptr, L"UPDPACK_JA", MAKEINTRESOURCEW(10));  // RT_RCDATA
  HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return;
  if (japanese.Load(static_cast<const uint8_t*>(bytes), SizeofResource(nullptr, found))) SetTranslator(Lookup);
}

}  // namespace host
