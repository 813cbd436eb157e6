// Terminals take UTF-8 as it is.
#include <unistd.h>

#include <string>

#include "tools/platform/host.h"

namespace host {

void Write(FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

bool IsTerminal(FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

void BinaryStandardInput() {}

void HoldConsoleIfOwn() {}

}  // namespace host
