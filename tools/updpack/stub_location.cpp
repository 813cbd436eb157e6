#include "stub_location.h"

#include <filesystem>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

StubSearch FindStub() {
  std::error_code error;
  fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
  if (error) return {"", "the tool's own folder, which is unknown"};
  // UPDPACK_STUB_FROM_TOOL comes from the install rules, which put the stub there.
  const fs::path candidates[] = {folder / UPDPACK_STUB_FROM_TOOL, folder / ".." / "windows" / "updater.exe",
                                 folder / "updater.exe"};
  StubSearch search;
  for (size_t i = 0; i < std::size(candidates); ++i) {
    std::string place = candidates[i].lexically_normal().string();
    if (search.found.empty() && fs::is_regular_file(candidates[i], error)) search.found = place;
    if (i > 0) search.places += i + 1 == std::size(candidates) ? " or " : ", ";
    search.places += place;
  }
  return search;
}
