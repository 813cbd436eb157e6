#include "json_output.h"

#include <cstdio>

#include "opened_package.h"
#include "package/status.h"
#include "tools/base/sha256.h"
#include "tools/platform/host.h"

void AddFileFacts(Json& document, const OpenedPackage& opened) {
  game::Game served;
  std::string why;
  std::vector<uint8_t> head = ReadHead(opened.descriptor());
  if (ReadGameOf(head, &served, &why)) {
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
  pe::ResourceSummary resources;
  if (ReadResourcesOf(head, &resources, &why)) {
    Json icon = Json::array();
    for (const pe::IconImage& image : resources.icon) {
      icon.push_back({{"width", image.width == 0 ? 256 : image.width}, {"height", image.height == 0 ? 256 : image.height}});
    }
    Json version = nullptr;
    if (resources.hasVersion) {
      const pe::VersionInfo& v = resources.version;
      version = {{"fileVersion", {v.fileVersion[0], v.fileVersion[1], v.fileVersion[2], v.fileVersion[3]}},
                 {"productVersion", {v.productVersion[0], v.productVersion[1], v.productVersion[2], v.productVersion[3]}},
                 {"productName", v.productName},
                 {"companyName", v.companyName},
                 {"fileDescription", v.fileDescription},
                 {"legalCopyright", v.legalCopyright}};
    }
    document["resources"] = {{"icon", icon}, {"version", version}, {"asksForAdministrator", resources.asksForAdministrator}};
  } else {
    document["resources"] = nullptr;
  }
  SignatureFacts signature = ReadSignatureOf(opened, head);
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
