#include "json_output.h"

#include <cstdio>

#include "package/status.h"
#include "tools/platform/host.h"

void PrintJsonDocument(const Json& document) {
  host::Write(stdout, document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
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
