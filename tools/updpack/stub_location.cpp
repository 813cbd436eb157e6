#include "stub_location.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "control/game_record.h"
#include "package/package_format.h"
#include "printing.h"
#include "tools/packwriter/descriptor.h"
#include "tools/pe/pe_image.h"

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
  std::vector<std::string> places;
  for (const fs::path& candidate : candidates) {
    std::string place = candidate.lexically_normal().u8string();
    // Installed on Windows, the stub lies beside the tool: one place, named once.
    if (std::find(places.begin(), places.end(), place) != places.end()) continue;
    if (search.found.empty() && fs::is_regular_file(candidate, error)) search.found = place;
    places.push_back(place);
  }
  for (size_t i = 0; i < places.size(); ++i) {
    if (i > 0) search.places += i + 1 == places.size() ? " or " : ", ";
    search.places += places[i];
  }
  return search;
}

namespace {

[[noreturn]] void Refuse(const std::string& message) { throw std::runtime_error(message); }

// Makes the stub the updater of the game that options name.
void SetGame(const std::string& path, const game::GameOptions& options, size_t record, const game::Game& stubGame,
             std::vector<uint8_t>* stub) {
  if (record == game::npos) {
    Refuse(path + ": the stub holds no game record, so it cannot be made another game's updater: use the "
           "updater.exe that comes with the tool");
  }
  std::vector<std::string> problems;
  game::Game chosen = game::Apply(stubGame, options, &problems);
  if (!problems.empty()) {
    for (size_t i = 0; i + 1 < problems.size(); ++i) Complain("", problems[i]);
    Refuse(problems.back());
  }
  if (chosen == stubGame) return;
  game::WriteRecord(stub->data() + record, chosen);
  pe::UpdateChecksum(stub);
}

std::string DefaultStub() {
  StubSearch search = FindStub();
  if (search.found.empty()) Refuse("no stub given and none found at " + search.places + ": use --stub FILE");
  return search.found;
}

}  // namespace

std::vector<uint8_t> LoadStub(const std::string& given, const game::GameOptions& options, host::FileFacts* info) {
  std::string path = given.empty() ? DefaultStub() : given;
  std::string problem;
  packwriter::Descriptor open(host::OpenRegularFile(path, &problem));
  int fd = open.get();
  if (fd < 0) Refuse(path + ": the stub: " + problem);
  if (!host::FactsOfOpen(fd, info)) Refuse(path + ": the stub cannot be read: " + std::strerror(errno));
  // One byte more than fits tells a stub that is too large without reading it all.
  std::vector<uint8_t> stub(kPackageOffset + 1);
  size_t got = 0;
  while (got < stub.size()) {
    ssize_t piece = host::Read(fd, stub.data() + got, stub.size() - got);
    if (piece < 0 && errno == EINTR) continue;
    if (piece < 0) Refuse(path + ": the stub cannot be read");
    if (piece == 0) break;
    got += static_cast<size_t>(piece);
  }
  stub.resize(got);
  if (stub.size() > kPackageOffset) {
    Refuse(path + ": the stub is " + std::to_string(info->size) + " bytes, more than the " +
           std::to_string(kPackageOffset) + " that fit before the package");
  }
  problem = pe::StubProblem(stub.data(), stub.size(), kPackageOffset);
  if (!problem.empty()) Refuse(path + ": the stub " + problem);
  game::Game stubGame;
  size_t record = game::FindRecord(stub.data(), stub.size(), &stubGame, &problem);
  if (!problem.empty()) Refuse(path + ": the stub " + problem + ": it is not an updater this tool can use");
  if (options.Any()) SetGame(path, options, record, stubGame, &stub);
  if (record != game::npos) return stub;
  const char* mutex = kGame.updaterMutex;
  if (std::search(stub.begin(), stub.end(), mutex, mutex + std::strlen(mutex)) == stub.end()) {
    Warn(path, std::string("the stub does not hold the updater's mutex name \"") + mutex +
                   "\": it may not be the updater");
  }
  return stub;
}
