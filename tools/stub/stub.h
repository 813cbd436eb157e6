// The stub, the updater image that goes before the package: read, checked,
// and made the publisher's own (the game, the icon, the version information,
// the manifest). Where the stub is found is tools/updpack/stub_location.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/game/game.h"
#include "tools/pe/version_info.h"
#include "tools/platform/host.h"

// The version information a publisher gives lives with the version
// resource, where the settings reader finds it too.
using VersionChoices = pe::VersionChoices;

// What makes the stub the publisher's own.
struct StubChoices {
  game::GameOptions game;
  std::string icon;  // an .ico file
  VersionChoices version;
  bool elevate = false;  // a manifest that asks for administrator rights
};

// The stub at path, read whole, and made what choices ask (none: as it is):
// the game's, with the icon, the version information and the manifest.
// Refuses (std::runtime_error; each problem one line) one that is not a
// 32-bit x86 Windows GUI image of at most kPackageOffset bytes whose headers
// and sections end there, a damaged game record, values that the record or
// the resources cannot take (control characters among them), and a stub
// that its new resources carry past kPackageOffset or leave without its one
// game record; warns when it holds neither a game record nor the updater's
// mutex name. *info identifies the file it came from.
std::vector<uint8_t> LoadStub(const std::string& path, const StubChoices& choices, host::FileFacts* info);
