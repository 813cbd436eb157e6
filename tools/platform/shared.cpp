// What both systems' implementations share.
#include <cstdarg>
#include <vector>

#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace host {

// A regular file gives an empty string. For Kind::Other, kindName chooses among three messages,
// and any other name falls to "of another kind".
std::string NotRegularProblem(const FileFacts& facts, Reader reader) {
  if (facts.kind == Kind::File) return "";
  if (facts.kind == Kind::Folder) return TrFor(reader, "not a regular file (a folder)");
  if (facts.kind == Kind::Link) return TrFor(reader, "not a regular file (a link)");
  const std::string kind = facts.kindName;
  if (kind == "a FIFO") return TrFor(reader, "not a regular file (a FIFO)");
  if (kind == "a device") return TrFor(reader, "not a regular file (a device)");
  if (kind == "a socket") return TrFor(reader, "not a regular file (a socket)");
  return TrFor(reader, "not a regular file (of another kind)");
}

// A Read failure with error 0 has no system text to add. Open, and any step the switch does not
// return for, ends at the open message.
std::string Describe(const OpenFailure& failure, Reader reader) {
  switch (failure.step) {
    case OpenFailure::NotRegular: return NotRegularProblem(failure.facts, reader);
    case OpenFailure::Read:
      if (failure.error == 0) return TrFor(reader, "cannot be read");
      return SayFor(reader, "cannot be read: {1}", SystemErrorText(failure.error, reader));
    case OpenFailure::Open: break;
  }
  return SayFor(reader, "cannot be opened: {1}", SystemErrorText(failure.error, reader));
}

// Wrapper for a person reader; problem is written only when the open fails.
int OpenRegularFile(const std::string& path, std::string* problem, bool follow) {
  OpenFailure failure;
  int fd = OpenRegularFile(path, &failure, follow);
  if (fd < 0) *problem = Describe(failure, Reader::Person);
  return fd;
}

// Device and index identify one file whatever name reached it, so two links to the same file
// compare equal.
bool SameFile(const FileFacts& a, const FileFacts& b) { return a.device == b.device && a.index == b.index; }

// The output is formatted in two passes: the first measures the length, the second fills a buffer
// of exactly that size. va_copy is needed because the first pass uses up its list. A negative
// length is returned with nothing written.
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

// Each {} is replaced by the word for the quoting open at that point, so on POSIX "sign '{}'"
// becomes "sign ''"${1}"''". The escape character copies the next character as it is, so an
// escaped brace is never taken for {}. The escape is ignored inside single quotes, and inside
// double quotes unless escapesInDoubleQuotes is set. A quote of the other kind does not close the
// open one.
std::string CommandWithPathAs(const std::string& command, const PathWords& words) {
  std::string result;
  char quote = 0;  // the quote open at this place: ', " or none
  for (size_t at = 0; at < command.size(); ++at) {
    char c = command[at];
    if (command.compare(at, 2, "{}") == 0) {
      result += quote == '"' ? words.doubleQuoted : quote == '\'' ? words.singleQuoted : words.bare;
      ++at;
      continue;
    }
    result += c;
    if (c == words.escape && quote != '\'' && (quote == 0 || words.escapesInDoubleQuotes) && at + 1 < command.size()) {
      result += command[++at];
    } else if (c == '"' || (c == '\'' && words.singleQuotes)) {
      quote = quote == 0 ? c : quote == c ? 0 : quote;
    }
  }
  return result;
}

// Splits at the last separator: "out/app.tmp" lists "out/" and returns names such as "out/app.tmp"
// and "out/app.tmp.signed". A name with no separator lists the folder itself, and a listing that
// fails gives an empty result.
std::vector<std::string> NamesBeginningWith(int folder, const std::string& name) {
  size_t cut = name.find_last_of(kSeparators);
  std::string above = cut == std::string::npos ? "" : name.substr(0, cut + 1);
  std::string own = name.substr(above.size());
  std::vector<std::string> names, found;
  if (!FolderNamesAt(folder, above, &names)) return found;
  for (const std::string& beside : names) {
    if (beside.compare(0, own.size(), own) == 0) found.push_back(above + beside);
  }
  return found;
}

}  // namespace host
