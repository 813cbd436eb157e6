#include <cstdio>
#include <string>

#include "commands.h"
#include "tools/base/printing.h"
#include "tools/platform/host.h"
#include "json_output.h"
#include "opened_package.h"

namespace {

std::string Utf8Name(const char* name) {
  auto utf8 = host::ShiftJisToUtf8(name);
  return utf8 ? *utf8 : DisplayName(name);
}

void ListJson(const std::string& path, OpenedPackage& opened) {
  const Package& package = opened.package();
  Json entries = Json::array();
  for (uint32_t i = 0; i < package.entryCount; ++i) {
    const PackageEntry& entry = package.entries[i];
    entries.push_back({{"index", i},
                       {"name", Utf8Name(entry.name)},
                       {"offset", entry.offset},
                       {"size", entry.size},
                       {"position", uint64_t{package.dataAreaBase} + entry.offset}});
  }
  Json document = {{"file", path}, {"dataAreaBase", package.dataAreaBase}, {"entries", entries}};
  AddFileFacts(document, opened);
  PrintJsonDocument(document);
}

}  // namespace

int ListCommand(const std::string& path, bool json) {
  OpenedPackage opened;
  if (!opened.Open(path)) return kExitFailure;
  if (json) {
    ListJson(path, opened);
    return kExitOk;
  }
  const Package& package = opened.package();
  host::Printf(stdout, "entries: %u\ndata area base: %u\n", package.entryCount, package.dataAreaBase);
  host::Printf(stdout, "%5s  %s %10s %10s %12s\n", "index", PadToWidth("name", 16).c_str(), "offset", "size", "position");
  for (uint32_t i = 0; i < package.entryCount; ++i) {
    const PackageEntry& entry = package.entries[i];
    unsigned long long position = static_cast<unsigned long long>(package.dataAreaBase) + entry.offset;
    host::Printf(stdout, "%5u  %s %10u %10u %12llu\n", i, PadToWidth(DisplayName(entry.name), 16).c_str(), entry.offset,
                entry.size, position);
  }
  PrintFileFacts(opened);
  return kExitOk;
}
