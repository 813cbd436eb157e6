// SHA-256, to name an updater file unambiguously in reports.
#pragma once

#include <cstdint>
#include <string>

// The SHA-256 of the whole file open on fd, in lowercase hex; throws
// std::runtime_error when it cannot be read.
std::string Sha256OfDescriptor(int fd);
// The same of the bytes from position from up to (not with) to, or to the
// end of the file when it is shorter.
std::string Sha256OfRange(int fd, uint64_t from, uint64_t to);
