// Where updpack finds the updater image when no --stub is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/platform/host.h"

struct StubSearch {
  std::string found;   // empty when no place holds a file
  std::string places;  // every place looked at, in order, for messages
};

// Looks, from the tool's own folder, in the installed data folder, then in the
// build tree's windows folder, then beside the tool.
StubSearch FindStub();

// The stub: given, or when given is empty the one FindStub finds, read whole.
// Refuses (std::runtime_error, one line) one that is not a 32-bit x86
// Windows GUI image of at most kPackageOffset bytes whose headers and
// sections end there; warns when it does not hold the updater's mutex name.
// *info identifies the file it came from.
std::vector<uint8_t> LoadStub(const std::string& given, host::FileFacts* info);
