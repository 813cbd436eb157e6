// Where updpack finds the updater image when no --stub is given.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/game/game.h"
#include "tools/pe/version_info.h"
#include "tools/platform/host.h"

struct StubSearch {
  std::string found;   // empty when no place holds a file
  std::string places;  // every place looked at, in order, for messages
};

// Looks, from the tool's own folder, in the installed data folder, then in the
// build tree's windows folder, then beside the tool.
StubSearch FindStub();

using VersionChoices = pe::VersionChoices;

// What makes the stub the publisher's own.
struct StubChoices {
  game::GameOptions game;
  std::string icon;  // an .ico file
  VersionChoices version;
  bool elevate = false;  // a manifest that asks for administrator rights
};

// The stub: given, or when given is empty the one FindStub finds, read whole,
// and made what choices ask (none: as it is): the game's, with the icon,
// the version information and the manifest. Refuses (std::runtime_error;
// each problem one line) one that is not a 32-bit x86 Windows GUI image of
// at most kPackageOffset bytes whose headers and sections end there, a
// damaged game record, values that the record or the resources cannot take,
// and a stub that its new resources carry past kPackageOffset; warns when it
// holds neither a game record nor the updater's mutex name. *info
// identifies the file it came from.
std::vector<uint8_t> LoadStub(const std::string& given, const StubChoices& choices, host::FileFacts* info);

// The image at the head of an updater file (its first kPackageOffset bytes
// given): cut where its headers and sections end, as ChangeResources and
// DescribeResources take it. Empty when it is no image.
std::vector<uint8_t> ImageOf(std::vector<uint8_t> head);
