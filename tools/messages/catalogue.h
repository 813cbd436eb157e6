// A compiled gettext catalogue (.mo) read from bytes in memory: how
// updpack.exe, which has no C library gettext, finds its translations in
// its own resources. Only what msgfmt writes for plain texts is used: the
// two tables of texts, sorted by the English, without plural forms.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

class Catalogue {
 public:
  // False, leaving the catalogue empty, when bytes are not a whole
  // catalogue: a bad magic number, a table or text outside the bytes, a
  // text without its terminating NUL, or English texts out of order.
  // bytes must outlive the catalogue.
  bool Load(const uint8_t* bytes, size_t size);

  // The translation of english, or nullptr.
  const char* Find(const char* english) const;

  struct Entry {
    const char* english;
    const char* translated;
  };
  // Every text but the header, in the catalogue's order.
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};
