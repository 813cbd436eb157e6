// The package's verification list: which entries must match which digest.
#pragma once

#include <stdint.h>

#include "fileio/sequential_file.h"
#include "package/package_format.h"

// How the installation judges an entry. VerifyEntry decides among the first
// three; Unreadable comes from reading the entry (CheckEntry, install.h).
enum VerifyOutcome { NotListed, Verified, Mismatch, Unreadable };

// The records as read, in file order; records is null when the list is absent,
// which behaves as a list with no records.
struct VerificationList {
  VerificationRecord* records;
  uint32_t count;
};

// The entry that carries the list: the first whose name, folded, is exactly
// "fwn.hvl"; null when there is none.
const PackageEntry* FindVerificationListEntry(const PackageEntry* entries, uint32_t entryCount);

// Finds the first entry whose folded name is "fwn.hvl" and loads its records.
// Anything that goes wrong leaves the list absent; nothing is reported.
VerificationList LoadVerificationList(SequentialFile& packageFile, const PackageEntry* entries,
                                      uint32_t entryCount, uint32_t dataAreaBase);

// Decides an entry by the first record whose folded name equals its folded name.
VerifyOutcome VerifyEntry(const VerificationList& list, const char* name,
                          const uint8_t digest[kChecksumSize]);

// Frees the records; an absent list is accepted.
void ReleaseVerificationList(VerificationList* list);
