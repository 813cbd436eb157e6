/*
 * Finds the updater stub by trying places relative to the running tool, and names every place
 * tried for the error message when none holds it.
 */
#include "stub_location.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace fs = std::filesystem;

StubSearch FindStub() {
  std::string self = host::OwnExecutable();
  // Without the tool's own path no place can be tried, so the message names that instead.
  if (self.empty()) return {"", Tr("the tool's own folder, which is unknown")};
  fs::path folder = fs::u8path(self).parent_path();
  std::error_code error;
  // UPDPACK_STUB_FROM_TOOL comes from the install rules, which put the stub there.
  const fs::path candidates[] = {folder / UPDPACK_STUB_FROM_TOOL, folder / ".." / "windows" / "updater.exe",
                                 folder / "updater.exe"};
  StubSearch search;
  std::vector<std::string> places;
  for (const fs::path& candidate : candidates) {
    // Normalised so spellings with ".." of one place compare equal.
    std::string place = candidate.lexically_normal().u8string();
    // Installed on Windows, the stub lies beside the tool: one place, named once.
    if (std::find(places.begin(), places.end(), place) != places.end()) continue;
    // The first regular file wins; later places are still listed. error keeps a failed check from
    // throwing.
    if (search.found.empty() && fs::is_regular_file(candidate, error)) search.found = place;
    places.push_back(place);
  }
  // Commas join all but the last, then "or": three places give "A, B or C".
  for (size_t i = 0; i + 1 < places.size(); ++i) search.places += (i > 0 ? ", " : "") + places[i];
  search.places = places.size() < 2 ? places[0] : Say("{1} or {2}", search.places, places.back());
  return search;
}

std::string StubPath(const std::string& given) {
  if (!given.empty()) return given;
  StubSearch search = FindStub();
  if (search.found.empty()) {
    throw std::runtime_error(Say("no stub given and none found at {1}: use --stub FILE", search.places));
  }
  return search.found;
}
