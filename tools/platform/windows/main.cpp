// The arguments as Windows hands them over, in UTF-16, whatever the ANSI
// code page; standard output and error as bytes, so that redirected output
// is the same UTF-8 as on Linux.
#include <fcntl.h>
#include <io.h>

#include <vector>

#include "tools/platform/host.h"
#include "tools/platform/windows/wide.h"

extern "C" int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(host::Utf8(argv[i], wcslen(argv[i])));
  return ToolMain(arguments);
}
