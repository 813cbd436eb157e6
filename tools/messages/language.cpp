/*
 * Finds the language choice on the command line and in the environment. TakeLanguageOption removes
 * the --lang forms from the arguments, keeping everything else in order, and NamesJapanese tests a
 * locale name.
 */
#include "tools/messages/language.h"

#include <string.h>

#include <cstddef>

namespace {

bool LanguageNamed(const std::string& name, Language* language) {
  if (name == "ja") {
    *language = Language::Japanese;
  } else if (name == "en") {
    *language = Language::English;
  } else {
    return false;
  }
  return true;
}

}  // namespace

LanguageOption TakeLanguageOption(std::vector<std::string>* arguments) {
  LanguageOption option;
  std::vector<std::string> kept;
  size_t i = 0;
  for (; i < arguments->size(); ++i) {
    const std::string& argument = (*arguments)[i];
    // Index 0 is the program's name and is never taken as an option. A "--" stops the scan, and it
    // and everything after it are kept by the insert below.
    if (i > 0 && argument == "--") break;
    if (i > 0 && argument == "--lang") {
      // A "--lang" at the end with no value leaves "", which LanguageNamed refuses, so bad is set.
      option.value = i + 1 < arguments->size() ? (*arguments)[++i] : "";
    } else if (i > 0 && argument.compare(0, 7, "--lang=") == 0) {
      option.value = argument.substr(7);
    } else {
      kept.push_back(argument);
      continue;
    }
    option.given = true;
    option.bad = !LanguageNamed(option.value, &option.language);
  }
  kept.insert(kept.end(), arguments->begin() + static_cast<std::ptrdiff_t>(i), arguments->end());
  *arguments = std::move(kept);
  return option;
}

bool NamesJapanese(const char* locale) {
  // After "ja" there must be the end or one of '_', '.' or '@', so "jav" is refused. The NUL is
  // tested first because strchr would also match the string's terminator.
  return locale != nullptr && strncmp(locale, "ja", 2) == 0 && (locale[2] == '\0' || strchr("_.@", locale[2]));
}
