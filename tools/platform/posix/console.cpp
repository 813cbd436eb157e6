// Terminals take UTF-8 as it is.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tools/platform/host.h"

namespace host {

void Write(FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

bool IsTerminal(FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

void BinaryStandardInput() {}

void HoldConsoleIfOwn() {}

int RunShellCommand(const std::string& command) {
  std::fflush(nullptr);
  int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) != 127 ? WEXITSTATUS(status) : -1;
}

std::string QuotedForShell(const std::string& path) {
  // In single quotes the shell takes every byte as it is but the quote.
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace host
