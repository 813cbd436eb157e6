// The console takes UTF-16 through WriteConsoleW, so that every name reads
// correctly whatever its code page; redirected output is UTF-8.
#include <conio.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "tools/messages/messages.h"
#include "tools/platform/host.h"
#include "tools/platform/windows/wide.h"

namespace host {

namespace {

HANDLE ConsoleOf(FILE* stream) {
  HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

void Write(FILE* stream, const std::string& text) {
  HANDLE console = ConsoleOf(stream);
  if (console == nullptr) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  std::fflush(stream);
  std::wstring wide = Wide(text);
  for (size_t done = 0; done < wide.size();) {
    DWORD written = 0;
    DWORD piece = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
    if (!WriteConsoleW(console, wide.data() + done, piece, &written, nullptr) || written == 0) return;
    done += written;
  }
}

bool IsTerminal(FILE* stream) { return ConsoleOf(stream) != nullptr; }

void BinaryStandardInput() { _setmode(_fileno(stdin), _O_BINARY); }

void HoldConsoleIfOwn() {
  // Input and output on the console too: a redirected run is a script's,
  // and nobody would see the prompt or could answer it.
  DWORD mode;
  if (!IsTerminal(stdout) || !GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return;
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return;
  Write(stdout, std::string("\n") + Tr("Press any key to close this window.") + "\n");
  std::fflush(stdout);
  _getch();
}

std::string CommandNamingFile(const std::string& command) {
  // cmd expands a variable once and never reads its value as a variable
  // again, but &, | and the like in it still part commands outside double
  // quotes: the variable stands inside them always. No Windows file name
  // holds a double quote.
  return CommandWithPathAs(command, {"\"%UPDPACK_FILE%\"", "%UPDPACK_FILE%", "\"%UPDPACK_FILE%\"", '^', false, false});
}

}  // namespace host
