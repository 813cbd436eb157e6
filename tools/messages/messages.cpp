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
  return WithValues(Tr(english), values, count);
}

std::string WithValues(const char* format, const std::string* values, size_t count) {
  std::string text;
  for (const char* at = format; *at != '\0'; ++at) {
    // "{N}" with N from 1 to count; a number past the values is kept as
    // written, so that a translation can never read beyond them.
    size_t number = 0;
    const char* digit = at + 1;
    for (; *at == '{' && *digit >= '0' && *digit <= '9' && number <= count; ++digit) {
      number = number * 10 + static_cast<size_t>(*digit - '0');
    }
    if (digit > at + 1 && *digit == '}' && number >= 1 && number <= count) {
      text += values[number - 1];
      at = digit;
    } else {
      text += *at;
    }
  }
  return text;
}
