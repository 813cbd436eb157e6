#include "stub_location.h"

#include <filesystem>
#include <iterator>
#include <system_error>

#include "tools/platform/host.h"

namespace fs = std::filesystem;

StubSearch FindStub() {
  std::string self = host::OwnExecutable();
  if (self.empty()) return {"", "the tool's own folder, which is unknown"};
  fs::path folder = fs::u8path(self).parent_path();
  std::error_code error;
  // UPDPACK_STUB_FROM_TOOL comes from the install rules, which put the stub there.
  const fs::path candidates[] = {folder / UPDPACK_STUB_FROM_TOOL, folder / ".." / "windows" / "updater.exe",
                                 folder / "updater.exe"};
  StubSearch search;
  for (size_t i = 0; i < std::size(candidates); ++i) {
    std::string place = candidates[i].lexically_normal().u8string();
    if (search.found.empty() && fs::is_regular_file(candidates[i], error)) search.found = place;
    if (i > 0) search.places += i + 1 == std::size(candidates) ? " or " : ", ";
    search.places += place;
  }
  return search;
}
