// The catalogue is found from the tool's own place, so that the build tree
// and any install prefix work alike: <folder>/locale beside a built tool,
// <folder>/../share/locale for an installed one (/usr/share/locale from
// /usr/bin, where the Debian package puts it).
#include "tools/platform/language.h"

#include <libintl.h>
#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tools/messages/messages.h"

namespace host {

namespace {

const char kDomain[] = "updpack";

const char* Lookup(const char* english) { return dgettext(kDomain, english); }

bool HasCatalogue(const std::string& folder) {
  return access((folder + "/ja/LC_MESSAGES/updpack.mo").c_str(), R_OK) == 0;
}

std::string CatalogueFolder() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string folder = length > 0 ? std::string(path, static_cast<size_t>(length)) : "";
  folder = folder.substr(0, folder.rfind('/') + 1);
  for (const char* place : {"locale", "../share/locale"}) {
    std::string candidate = folder + place;
    if (HasCatalogue(candidate)) return candidate;
  }
  return "/usr/share/locale";
}

}  // namespace

Language UserLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(variable);
    if (value != nullptr && *value != '\0') return NamesJapanese(value) ? Language::Japanese : Language::English;
  }
  return Language::English;
}

void UseLanguage(Language language) {
  // Without its catalogue the tool speaks English throughout, the system's
  // own texts included: nothing of the environment is changed then.
  std::string folder = CatalogueFolder();
  if (language == Language::English || !HasCatalogue(folder)) {
    SetTranslator(nullptr);
    return;
  }
  // gettext reads LANGUAGE for the catalogue whatever Japanese locale the
  // system has generated, or none; C.UTF-8 (built into the C library) is
  // a locale it does not ignore LANGUAGE under, and gives UTF-8 text.
  setlocale(LC_CTYPE, "C.UTF-8");
  setlocale(LC_MESSAGES, "C.UTF-8");
  setenv("LANGUAGE", "ja", 1);
  bindtextdomain(kDomain, folder.c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
  SetTranslator(Lookup);
}

}  // namespace host
