// SHA-256, to name an updater file unambiguously in reports.
#pragma once

#include <string>

// The SHA-256 of the whole file open on fd, in lowercase hex; throws
// std::runtime_error when it cannot be read.
std::string Sha256OfDescriptor(int fd);
