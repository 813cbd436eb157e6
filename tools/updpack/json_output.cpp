/*
 * Maps installation status codes to the names the JSON reports show. Any code outside the six
 * known ones reads "Unknown".
 */
#include "json_output.h"

#include "package/status.h"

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
