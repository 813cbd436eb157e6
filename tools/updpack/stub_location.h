// Where updpack finds the updater image when no --stub is given.
#pragma once

#include <string>

struct StubSearch {
  std::string found;   // empty when no place holds a file
  std::string places;  // every place looked at, in order, for messages
};

// Looks, from the tool's own folder, in the installed data folder, then in the
// build tree's windows folder, then beside the tool.
StubSearch FindStub();

// given, or when given is empty the stub FindStub finds; refuses
// (std::runtime_error, one line) when it finds none.
std::string StubPath(const std::string& given);
