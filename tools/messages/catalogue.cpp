#include "tools/messages/catalogue.h"

#include <string.h>

namespace {

const uint32_t kMagic = 0x950412DE;

struct Reader {
  const uint8_t* bytes;
  size_t size;
  bool swapped;

  bool Word(size_t at, uint32_t* value) const {
    if (at > size || size - at < 4) return false;
    uint32_t v = static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                 static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    if (swapped) v = (v >> 24) | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
    *value = v;
    return true;
  }

  // The text the table entry at `at` describes: its length, then its
  // offset; it must end with a NUL inside the bytes.
  const char* Text(size_t at) const {
    uint32_t length, offset;
    if (!Word(at, &length) || !Word(at + 4, &offset)) return nullptr;
    if (offset >= size || size - offset <= length || bytes[offset + length] != '\0') return nullptr;
    return reinterpret_cast<const char*>(bytes + offset);
  }
};

}  // namespace

bool Catalogue::Load(const uint8_t* bytes, size_t size) {
  entries_.clear();
  Reader reader{bytes, size, false};
  uint32_t magic, count, originals, translations;
  if (!reader.Word(0, &magic)) return false;
  if (magic != kMagic) {
    reader.swapped = true;
    if (!reader.Word(0, &magic) || magic != kMagic) return false;
  }
  if (!reader.Word(8, &count) || !reader.Word(12, &originals) || !reader.Word(16, &translations)) return false;
  // Both tables whole inside the bytes, so that no entry's place can wrap.
  if (count > size / 8 || originals > size - size_t{8} * count || translations > size - size_t{8} * count) {
    return false;
  }
  std::vector<Entry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    Entry entry{reader.Text(originals + size_t{8} * i), reader.Text(translations + size_t{8} * i)};
    if (entry.english == nullptr || entry.translated == nullptr) return false;
    if (!entries.empty() && strcmp(entries.back().english, entry.english) >= 0) return false;
    entries.push_back(entry);
  }
  // The header is the translation of the empty text; no shown text is empty.
  if (!entries.empty() && *entries.front().english == '\0') entries.erase(entries.begin());
  entries_ = std::move(entries);
  return true;
}

const char* Catalogue::Find(const char* english) const {
  size_t low = 0, high = entries_.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    int order = strcmp(entries_[middle].english, english);
    if (order == 0) return entries_[middle].translated;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}
