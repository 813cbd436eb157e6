#include "package/install.h"

#include "fileio/paths.h"
#include "fileio/whole_file.h"
#include "package/checksum.h"
#include "package/package.h"
#include "package/status.h"
#include "package/verification.h"
#include "platform/block.h"
#include "records/uninstall_list.h"

namespace {

// The real steps, into the install folder given as their context.

// Replaces installFolder\name by the entry's bytes, whole or not at all. A
// read-only target is replaced too. No flush: the list's one flush after the
// last entry is the run's.
uint32_t WriteEntryFile(void* installFolder, uint32_t, const PackageEntry& entry, const void* data) {
  char path[MAX_PATH];
  if (!JoinPath(path, sizeof path, static_cast<const char*>(installFolder), entry.name)) return kStatusWriteFailed;
  return ReplaceWholeFile(path, data, entry.size, kNewEntryName, 0, kReplaceReadOnly) ? kStatusSuccess
                                                                                     : kStatusWriteFailed;
}

int UpdateListStep(void* installFolder, const char* const* writtenNames) {
  return UpdateUninstallList(static_cast<const char*>(installFolder), writtenNames);
}

// Installs every entry of an opened package, then releases the package and
// closes its file.
uint32_t InstallOpenedPackage(SequentialFile& packageFile, Package& package, const char* installFolder) {
  // Filled here rather than kept as a constant: the image's read-only data
  // is full to the byte of its file alignment, and code has room to spare.
  const InstallSteps writeSteps = {kWholeEntry, WriteEntryFile, UpdateListStep};
  uint32_t status = RunInstallLoop(packageFile, package, writeSteps, const_cast<char*>(installFolder));
  ReleasePackage(&package);
  packageFile.Close();
  return status;
}

}  // namespace

EntryCheck CheckEntry(SequentialFile& packageFile, const Package& package, const VerificationList& list,
                      const PackageEntry& entry, uint32_t pieceLimit) {
  EntryCheck check = {Unreadable, {0, 0, 0, 0, 0}, nullptr};
  uint32_t position = 0;
  if (!LocateEntry(packageFile, package, entry, &position)) return check;
  if (!packageFile.Seek(position)) return check;
  uint32_t piece = entry.size < pieceLimit ? entry.size : pieceLimit;
  check.data = AllocateBlock(piece);
  if (check.data == nullptr) return check;
  for (uint32_t left = entry.size; left > 0; left -= piece) {
    if (piece > left) piece = left;
    if (packageFile.Read(check.data, piece) != piece) return check;
    AddToChecksum(&check.digest, check.data, piece);
  }
  check.outcome = VerifyEntry(list, entry.name, reinterpret_cast<const uint8_t*>(&check.digest));
  return check;
}

uint32_t StopStatus(VerifyOutcome outcome) {
  if (outcome == Mismatch) return kStatusMismatch;
  if (outcome == Unreadable) return kStatusUnreadable;
  return kStatusSuccess;
}

uint32_t RunInstallLoop(SequentialFile& packageFile, Package& package, const InstallSteps& steps, void* context) {
  VerificationList list = LoadVerificationList(packageFile, package.entries, package.entryCount,
                                               package.dataAreaBase);
  uint32_t status = kStatusSuccess;
  uint32_t k = 0;
  for (; k < package.entryCount; ++k) {
    const PackageEntry& entry = package.entries[k];
    EntryCheck check = CheckEntry(packageFile, package, list, entry, steps.pieceLimit);
    status = StopStatus(check.outcome);
    if (status == kStatusSuccess) status = steps.writeEntry(context, k, entry, check.data);
    FreeBlock(check.data);
    if (status != kStatusSuccess) break;
    package.writtenNames[k] = entry.name;
  }
  ReleaseVerificationList(&list);
  // The uninstall list learns of the files only when every entry is written.
  if (k == package.entryCount && !steps.updateList(context, package.writtenNames)) {
    status = kStatusUninstallListFailed;
  }
  return status;
}

uint32_t InstallPackage(const char* installFolder) {
  SequentialFile packageFile;
  Package package;
  uint32_t status = OpenPackage(packageFile, &package);
  if (status != kStatusSuccess) return status;
  return InstallOpenedPackage(packageFile, package, installFolder);
}

uint32_t InstallPackageFrom(const char* packagePath, const char* installFolder) {
  SequentialFile packageFile;
  Package package;
  uint32_t status = OpenPackageAt(packageFile, packagePath, &package);
  if (status != kStatusSuccess) return status;
  return InstallOpenedPackage(packageFile, package, installFolder);
}
