// What both systems' implementations share.
#include <cstdarg>
#include <vector>

#include "tools/platform/host.h"

namespace host {

std::string NotRegularProblem(const FileFacts& facts) {
  if (facts.kind == Kind::File) return "";
  const char* kind = facts.kind == Kind::Folder ? "a folder" : facts.kind == Kind::Link ? "a link" : facts.kindName;
  return std::string("not a regular file (") + (*kind != '\0' ? kind : "of another kind") + ")";
}

int Printf(FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  if (length < 0) {
    va_end(again);
    return length;
  }
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  Write(stream, std::string(text.data(), static_cast<size_t>(length)));
  return length;
}

std::string CommandWithPath(const std::string& command, const std::string& path) {
  std::string result;
  for (size_t at = 0; at < command.size(); ++at) {
    if (command.compare(at, 2, "{}") == 0) {
      result += QuotedForShell(path);
      ++at;
    } else {
      result += command[at];
    }
  }
  return result;
}

}  // namespace host
