#include "json_output.h"

#include <cstdio>

#include "opened_package.h"
#include "package/status.h"
#include "sha256.h"
#include "tools/platform/host.h"

void PrintJsonDocument(const Json& document) {
  host::Write(stdout, document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

void AddFileFacts(Json& document, const OpenedPackage& opened) {
  uint64_t size = opened.info().size;
  uint64_t end = EntriesEnd(opened.package());
  document["fileSize"] = size;
  document["entriesEnd"] = end;
  document["bytesAfterLastEntry"] = size >= end ? Json(size - end) : Json(nullptr);
  document["sha256"] = Sha256OfDescriptor(opened.descriptor());
}

const char* StatusName(uint32_t status) {
  switch (status) {
    case kStatusSuccess: return "Success";
    case kStatusUnreadable: return "Unreadable";
    case kStatusTooManyEntries: return "TooManyEntries";
    case kStatusMismatch: return "Mismatch";
    case kStatusWriteFailed: return "WriteFailed";
    case kStatusUninstallListFailed: return "UninstallListFailed";
  }
  return "Unknown";
}
