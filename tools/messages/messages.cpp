#include "tools/messages/messages.h"

namespace {

Translator chosen = nullptr;

}  // namespace

void SetTranslator(Translator translate) { chosen = translate; }

const char* Tr(const char* english) {
  if (chosen == nullptr || english == nullptr || *english == '\0') return english;
  const char* translated = chosen(english);
  return translated != nullptr && *translated != '\0' ? translated : english;
}

const char* TrFor(Reader reader, const char* english) {
  return reader == Reader::Person ? Tr(english) : english;
}

std::string SayList(const char* english, const std::string* values, size_t count) {
  return Fill(Tr(english), values, count);
}

std::string Fill(const char* format, const std::string* values, size_t count) {
  std::string text;
  size_t next = 0;
  for (const char* at = format; *at != '\0'; ++at) {
    // A "{}" past the values is kept as written: a translation can never
    // read beyond them.
    if (at[0] == '{' && at[1] == '}' && next < count) {
      text += values[next++];
      ++at;
    } else {
      text += *at;
    }
  }
  return text;
}
