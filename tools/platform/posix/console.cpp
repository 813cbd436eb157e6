// Terminals take UTF-8 as it is.
#include <unistd.h>

#include <string>

#include "tools/platform/host.h"

namespace host {

void Write(FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

bool IsTerminal(FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

void BinaryStandardInput() {}

void HoldConsoleIfOwn() {}

std::string CommandNamingFile(const std::string& command) {
  // The braces keep "${1}0" from reading as the tenth argument. Inside single
  // quotes the quote is closed around the argument, so that it stays one
  // word there too.
  return CommandWithPathAs(command, {"\"${1}\"", "${1}", "'\"${1}\"'", '\\', true, true});
}

}  // namespace host
