// Opening the files that the tools read, without ever blocking on one.
#pragma once

#include <sys/stat.h>

#include <string>

namespace packwriter {

// Opens path for reading when it is a regular file. A FIFO or a device is
// refused without waiting for a writer and without reading from it.
// Returns the descriptor, or -1 with *problem set to a short text such as
// "not a regular file (a FIFO)".
int OpenRegularFile(const std::string& path, std::string* problem);

// "" for a regular file, else a short text such as "not a regular file (a FIFO)".
std::string NotRegularProblem(mode_t mode);

}  // namespace packwriter
