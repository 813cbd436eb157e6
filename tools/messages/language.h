// Which language updpack speaks: --lang when given, else the user's own
// (the locale's LC_ALL, LC_MESSAGES or LANG on Linux, the UI language on
// Windows). English is every text's source; Japanese comes from the catalogue.
#pragma once

#include <string>
#include <vector>

enum class Language { English, Japanese };

struct LanguageOption {
  bool given = false;
  Language language = Language::English;
  bool bad = false;  // given with neither ja nor en
  std::string value;  // what was given, for the complaint
};

// Takes every "--lang ja|en" and "--lang=ja|en" out of arguments (the
// program's name and anything after "--" left alone); the last one counts.
LanguageOption TakeLanguageOption(std::vector<std::string>* arguments);

// Whether a locale name as the environment gives it ("ja", "ja_JP.UTF-8",
// "ja_JP.eucJP@...") is Japanese.
bool NamesJapanese(const char* locale);
