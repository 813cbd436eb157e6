// The user's language as the system gives it, and the catalogue that makes
// Tr and Say speak a language: on Linux the C library's gettext over the
// installed updpack.mo, on Windows the same catalogue inside updpack.exe.
#pragma once

#include "tools/messages/language.h"

namespace host {

// Linux: the first of LC_ALL, LC_MESSAGES and LANG that is set; Windows:
// the user's UI language.
Language UserLanguage();

// Installs the lookup for language; English installs none. Where the
// catalogue cannot be found or read, every text stays English.
void UseLanguage(Language language);

}  // namespace host
