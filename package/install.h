// The update itself: every package entry into the install folder, then the
// uninstall list. The steps that decide an entry are exported so that
// updpack verify judges each entry with this very code, and the loop takes
// its writing steps as parameters so that updpack preview runs this very
// loop with steps that write nothing.
#pragma once

#include <stdint.h>

#include "fileio/sequential_file.h"
#include "fileio/whole_file.h"
#include "package/checksum.h"
#include "package/package.h"
#include "package/package_format.h"
#include "package/verification.h"

// Installs the package in the running executable's own file. Returns the
// status code (package/status.h).
uint32_t InstallPackage(const char* installFolder);

// The same for the updater file at packagePath.
uint32_t InstallPackageFrom(const char* packagePath, const char* installFolder);

// Each entry is written to a new file beside its target, which then replaces
// the target whole: the file is one this run creates under the first free
// name of update-entry.t00 to update-entry.t99 in the target's folder. The
// names are longer than any entry name (kMaxEntryName), so no entry is ever
// written under one. The list's own (records/uninstall_list.h) are others.
const char kNewEntryName[] = "update-entry.t00";
static_assert(sizeof kNewEntryName - 1 > kMaxEntryName, "no entry name is one of the new files'");

// A piece limit that reads an entry in one piece, as the installation does.
const uint32_t kWholeEntry = 0xFFFFFFFFu;

// One entry read and judged.
struct EntryCheck {
  VerifyOutcome outcome;   // Unreadable when the data cannot be read whole
  PackageChecksum digest;  // of the data, when it was read whole
  void* data;              // the block read through (FreeBlock it); holds the
                           // whole data when the entry fit in one piece
};

// Locates the entry's data (LocateEntry, before a block is taken, since a
// damaged table may announce gigabytes), reads it through one block at most
// pieceLimit (at least 1) bytes at a time, and decides it against the list.
// The installation reads kWholeEntry so that the block is what it writes.
EntryCheck CheckEntry(SequentialFile& packageFile, const Package& package, const VerificationList& list,
                      const PackageEntry& entry, uint32_t pieceLimit);

// The stop rule: the status with which the installation stops at an entry of
// this outcome, or kStatusSuccess when it writes the entry and goes on. The
// first entry that stops it ends the run, before anything of it is written.
uint32_t StopStatus(VerifyOutcome outcome);

// What the install loop does with what it has decided: plain functions, each
// given the caller's context, so that a caller can pass steps that only
// record what would happen.
struct InstallSteps {
  // Each entry is read through one block of at most this many bytes
  // (kWholeEntry when writeEntry needs the data whole).
  uint32_t pieceLimit;
  // Writes entry k, which passed its check; data is the block CheckEntry
  // read. Returns kStatusSuccess or the status that stops the run.
  uint32_t (*writeEntry)(void* context, uint32_t k, const PackageEntry& entry, const void* data);
  // Called only when every entry was written, with their names (ending with
  // a null pointer). Returns 1 when the uninstall list holds them all.
  int (*updateList)(void* context, const char* const* writtenNames);
};

// The install loop over an opened package: every entry in table order is
// checked and, unless the stop rule ends the run there, written; the
// uninstall list is updated only after the last one. Returns the run's
// status. Records the written names in package.writtenNames; releases
// nothing.
uint32_t RunInstallLoop(SequentialFile& packageFile, Package& package, const InstallSteps& steps, void* context);
