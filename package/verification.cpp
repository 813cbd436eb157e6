#include "package/verification.h"

#include <stdlib.h>
#include <string.h>

#include "package/names.h"

namespace {

const uint32_t kRecordSize = sizeof(VerificationRecord);
const uint32_t kMaxRecordCount = (kFileSizeLimit - 1) / kRecordSize;

// Copies at most limit bytes of text, stopping at its NUL, and folds the copy.
// The limit keeps a field without a NUL from being read past its end.
void CopyFolded(char (&out)[MAX_PATH], const char* text, size_t limit) {
  size_t length = 0;
  while (length < limit && length < sizeof out - 1 && text[length] != '\0') ++length;
  memcpy(out, text, length);
  out[length] = '\0';
  FoldAsciiCase(out);
}

}  // namespace

const PackageEntry* FindVerificationListEntry(const PackageEntry* entries, uint32_t entryCount) {
  for (uint32_t i = 0; i < entryCount; ++i) {
    char folded[MAX_PATH];
    CopyFolded(folded, entries[i].name, kEntryNameField);
    // sizeof includes the NUL, so a longer name does not match.
    if (memcmp(folded, kVerificationListName, sizeof kVerificationListName) == 0) return &entries[i];
  }
  return nullptr;
}

VerificationList LoadVerificationList(SequentialFile& packageFile, const PackageEntry* entries,
                                      uint32_t entryCount, uint32_t dataAreaBase) {
  VerificationList absent = {nullptr, 0};
  const PackageEntry* entry = FindVerificationListEntry(entries, entryCount);
  if (entry == nullptr) return absent;

  // A position that wraps past 4 GiB would land somewhere else in the file.
  if (uint64_t{dataAreaBase} + entry->offset >= kFileSizeLimit) return absent;
  uint32_t position = dataAreaBase + entry->offset;
  if (!packageFile.Seek(position)) return absent;

  VerificationListHeader header;
  if (packageFile.Read(&header, sizeof header) != sizeof header) return absent;
  if (memcmp(header.magic, kVerificationMagic, kVerificationMagicLength) != 0) return absent;
  uint32_t count = header.recordCount;

  // The count is not bounded by the format, so it is bounded by what the
  // file can supply before anything is allocated for it.
  if (count > kMaxRecordCount) return absent;
  uint32_t blockSize = count * kRecordSize;
  // The whole size: in a file of 4 GiB or more, the low 32 bits alone would
  // drop a list that is there.
  if (uint64_t{position} + sizeof header + blockSize > packageFile.GetWholeSize()) return absent;

  // At least one byte, so that a list of no records is still present.
  VerificationRecord* records = static_cast<VerificationRecord*>(malloc(blockSize + (count == 0)));
  if (records == nullptr) return absent;
  if (packageFile.Read(records, blockSize) != blockSize) {
    free(records);
    return absent;
  }
  VerificationList list = {records, count};
  return list;
}

VerifyOutcome VerifyEntry(const VerificationList& list, const char* name,
                          const uint8_t digest[kChecksumSize]) {
  if (list.records == nullptr) return NotListed;
  char entryName[MAX_PATH];
  CopyFolded(entryName, name, MAX_PATH - 1);
  for (uint32_t i = 0; i < list.count; ++i) {
    const VerificationRecord& record = list.records[i];
    char recordName[MAX_PATH];
    CopyFolded(recordName, record.name, kRecordNameField);
    if (strcmp(entryName, recordName) != 0) continue;
    // The first record of a name decides; later ones are never looked at.
    return memcmp(record.digest, digest, kChecksumSize) == 0 ? Verified : Mismatch;
  }
  return NotListed;
}

void ReleaseVerificationList(VerificationList* list) {
  free(list->records);
  list->records = nullptr;
  list->count = 0;
}
