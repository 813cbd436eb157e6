// The texts updpack shows a person, in the user's language. English is the
// source text, the key into the catalogue and the fallback: a text the
// catalogue lacks is shown in English, never as an empty line. Machine
// output (JSON keys and values) never passes through here.
//
// Every shown text is written at its use as Tr("...") or Say("...", values)
// so that xgettext finds it; a text kept in a table is marked N_("...") there
// and passed through Tr where it is shown.
#pragma once

#include <stddef.h>

#include <string>

#define N_(text) text

// Looks english up in the chosen catalogue: the translation, or nullptr.
using Translator = const char* (*)(const char* english);

// Installs the lookup Tr and Say use; nullptr shows every text in English.
void SetTranslator(Translator translate);

// Who a text is worded for: a person, in the chosen language; or a program
// reading a JSON document, in English whatever the language.
enum class Reader { Person, Program };

// english in the chosen language.
const char* Tr(const char* english) __attribute__((format_arg(1)));
// english for reader: Tr's for a person, itself for a program.
const char* TrFor(Reader reader, const char* english) __attribute__((format_arg(2)));

// english in the chosen language, each "{1}", "{2}", ... in it replaced by
// the first, second, ... of values: a translation puts them where its
// language wants them, in any order. A value is put in as it is, never read
// for a placeholder again; anything else in braces ("{}", "{new}") is text.
std::string SayList(const char* english, const std::string* values, size_t count);

// text (already in its language) with its placeholders replaced, as SayList.
std::string WithValues(const char* text, const std::string* values, size_t count);

template <typename First, typename... Rest>
std::string Say(const char* english, const First& first, const Rest&... rest) {
  const std::string values[] = {std::string(first), std::string(rest)...};
  return SayList(english, values, 1 + sizeof...(rest));
}

// Say for reader: in the chosen language for a person, in English for a program.
template <typename First, typename... Rest>
std::string SayFor(Reader reader, const char* english, const First& first, const Rest&... rest) {
  const std::string values[] = {std::string(first), std::string(rest)...};
  return WithValues(TrFor(reader, english), values, 1 + sizeof...(rest));
}
