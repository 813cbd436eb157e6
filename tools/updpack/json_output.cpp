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
  game::Game served;
  std::string why;
  if (ReadGameOf(opened.descriptor(), &served, &why)) {
    auto utf8 = [](const std::string& sjis) {
      auto text = host::ShiftJisToUtf8(sjis);
      return text ? *text : std::string();
    };
    document["game"] = {{"brand", utf8(served.brand)},
                        {"title", utf8(served.title)},
                        {"caption", utf8(served.caption)},
                        {"updaterMutex", utf8(served.updaterMutex)},
                        {"gameMutex", utf8(served.gameMutex)}};
  } else {
    document["game"] = nullptr;
    document["gameProblem"] = why;
  }
  uint64_t size = opened.info().size;
  uint64_t end = EntriesEnd(opened.package());
  document["fileSize"] = size;
  document["entriesEnd"] = end;
  document["bytesAfterLastEntry"] = size >= end ? Json(size - end) : Json(nullptr);
  SignatureFacts signature = ReadSignatureOf(opened);
  document["signature"] = signature.present ? Json{{"offset", signature.offset},
                                                   {"size", signature.size},
                                                   {"coversWholeFile", signature.coversAll},
                                                   {"coverage", signature.coverage}}
                                            : Json(nullptr);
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
