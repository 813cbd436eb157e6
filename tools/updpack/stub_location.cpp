#include "stub_location.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "control/game_record.h"
#include "package/package_format.h"
#include "tools/base/printing.h"
#include "tools/base/descriptor.h"
#include "tools/pe/pe_image.h"
#include "tools/pe/resources.h"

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

// "1.2.0.3" as four numbers; false for anything else.
bool ParseVersion(const std::string& text, uint16_t numbers[4]) {
  size_t part = 0, at = 0;
  for (; part < 4; ++part) {
    size_t end = text.find('.', at);
    std::string number = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long value = std::stoul(number);
    if (value > 65535) return false;
    numbers[part] = static_cast<uint16_t>(value);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  for (size_t i = part + 1; i < 4; ++i) numbers[i] = 0;
  return part < 4;
}

// The version resource the publisher asks for; problems each one line.
pe::VersionInfo VersionFrom(const VersionChoices& choices, std::vector<std::string>* problems) {
  pe::VersionInfo info;
  std::string file = choices.fileVersion, product = choices.productVersion.empty() ? file : choices.productVersion;
  if (!file.empty() && !ParseVersion(file, info.fileVersion)) {
    problems->push_back(game::OriginIn(choices.origins, "--file-version") + " \"" + file +
                        "\": a version is one to four numbers from 0 to 65535 with dots between, such as 1.2.0.3");
  }
  if (!choices.productVersion.empty() && !ParseVersion(product, info.productVersion)) {
    problems->push_back(game::OriginIn(choices.origins, "--product-version") + " \"" + product +
                        "\": a version is one to four numbers from 0 to 65535 with dots between, such as 1.2.0.3");
  } else if (choices.productVersion.empty()) {
    std::copy(info.fileVersion, info.fileVersion + 4, info.productVersion);
  }
  info.fileVersionText = file;
  info.productVersionText = product;
  info.productName = choices.productName;
  info.companyName = choices.company;
  info.fileDescription = choices.description;
  info.legalCopyright = choices.copyright;
  return info;
}

const char kElevationManifest[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
    "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
    "    <security>\n"
    "      <requestedPrivileges>\n"
    "        <requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>\n"
    "      </requestedPrivileges>\n"
    "    </security>\n"
    "  </trustInfo>\n"
    "</assembly>\n";


// Gives the stub the publisher's icon, version information and manifest.
void ChangeStubResources(const std::string& path, const StubChoices& choices, std::vector<uint8_t>* stub) {
  if (choices.icon.empty() && !choices.version.Any() && !choices.elevate) return;
  std::vector<std::string> problems;
  pe::ResourceChanges changes;
  std::vector<pe::IconImage> icon;
  if (!choices.icon.empty()) {
    // Far more than fits before the package is no icon for this stub.
    std::string file;
    std::string problem = base::ReadSmallFile(choices.icon, kPackageOffset, &file);
    if (!problem.empty()) {
      problems.push_back(choices.icon + ": the icon file: " + problem);
    } else {
      problem = pe::ReadIconFile(std::vector<uint8_t>(file.begin(), file.end()), &icon);
      if (!problem.empty()) problems.push_back(choices.icon + ": " + problem);
    }
    changes.icon = &icon;
  }
  pe::VersionInfo version;
  if (choices.version.Any()) {
    version = VersionFrom(choices.version, &problems);
    changes.version = &version;
  }
  std::string manifest = kElevationManifest;
  if (choices.elevate) changes.manifest = &manifest;
  if (problems.empty()) {
    size_t before = stub->size();
    std::vector<uint8_t> image = ImageOf(*stub);
    std::string problem = image.empty() ? "is no image whose resources can change"
                                        : pe::ChangeResources(&image, changes);
    if (!problem.empty()) {
      problems.push_back(path + ": the stub's resources cannot change: " + problem);
    } else if (image.size() > kPackageOffset) {
      problems.push_back(path + ": the stub with these resources is " + std::to_string(image.size()) +
                         " bytes (" + std::to_string(before) + " without them), more than the " +
                         std::to_string(kPackageOffset) + " that fit before the package: a smaller icon?");
    } else {
      *stub = image;
      problem = pe::StubProblem(stub->data(), stub->size(), kPackageOffset);
      if (!problem.empty()) problems.push_back(path + ": the stub with these resources " + problem);
    }
  }
  if (problems.empty()) return;
  for (size_t i = 0; i + 1 < problems.size(); ++i) Complain("", problems[i]);
  Refuse(problems.back());
}

std::string DefaultStub() {
  StubSearch search = FindStub();
  if (search.found.empty()) Refuse("no stub given and none found at " + search.places + ": use --stub FILE");
  return search.found;
}

}  // namespace

std::vector<uint8_t> LoadStub(const std::string& given, const StubChoices& choices, host::FileFacts* info) {
  std::string path = given.empty() ? DefaultStub() : given;
  std::string problem;
  base::Descriptor open(host::OpenRegularFile(path, &problem));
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
  if (choices.game.Any()) SetGame(path, choices.game, record, stubGame, &stub);
  ChangeStubResources(path, choices, &stub);
  if (record != game::npos) return stub;
  const char* mutex = kGame.updaterMutex;
  if (std::search(stub.begin(), stub.end(), mutex, mutex + std::strlen(mutex)) == stub.end()) {
    Warn(path, std::string("the stub does not hold the updater's mutex name \"") + mutex +
                   "\": it may not be the updater");
  }
  return stub;
}

std::vector<uint8_t> ImageOf(std::vector<uint8_t> head) {
  pe::ImageHeaders headers;
  if (!pe::ReadHeaders(head.data(), head.size(), &headers).empty()) return {};
  uint64_t end = headers.headersSize;
  for (const pe::Section& section : headers.sections) {
    if (section.rawSize != 0) end = std::max<uint64_t>(end, uint64_t{section.rawOffset} + section.rawSize);
  }
  if (end > head.size()) return {};
  head.resize(static_cast<size_t>(end));
  return head;
}
