// One folder of files to pack as a list of what it holds, and the byte
// comparison of two files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/plan/exclude_globs.h"
#include "tools/platform/host.h"

// Relative path ('/' between parts, UTF-8 as on disk) to what stands there,
// links never followed, in bytewise order, the root not included. The facts
// name each file as it was when listed (device, index, size, time), so that
// what is packed can be held to what was decided.
using ReleaseTree = std::map<std::string, host::FileFacts>;

// Lists root: every level below it when recursive, else what lies directly
// inside. Excluded paths are not entered and go to excluded instead (a
// folder with a trailing '/'). Throws std::runtime_error when a folder
// cannot be listed.
ReleaseTree ListTree(const std::string& root, bool recursive, const ExcludeGlobs& excludes,
                     std::vector<std::string>* excluded);

// Whether two files of the given size hold the same bytes; stops at the
// first difference. Throws std::runtime_error when either cannot be read
// whole.
bool SameContent(const std::string& a, const std::string& b, uint64_t size);
