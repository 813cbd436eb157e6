// The updater's entry: two interlocks, the install folder, the user's
// confirmation, the installation, and one message for its outcome.
#include <stdint.h>

#include "control/game_record.h"
#include "control/install_location.h"
#include "control/messages.h"
#include "package/install.h"
#include "platform/platform.h"

namespace {

const int kExitNotInstalled = -1;
const int kExitInterpreterRunning = -2;
const int kExitNotConfirmed = -3;
// Another updater runs; nothing is shown, so that its boxes stay the only ones.
const int kExitAlreadyRunning = -4;

// The run behind the own interlock. The interpreter mutex is held until the
// outcome box has been dismissed, so no game program can start mid-update.
int RunUpdate() {
  HANDLE interpreterMutex = CreateMutexA(nullptr, TRUE, kGame.gameMutex);
  // Any error counts as "exists": a mutex we could not create protects nothing.
  int exitStatus = kExitInterpreterRunning;
  if (GetLastError() != 0) {
    ShowWarning(kMessageInterpreterRunning);
  } else {
    char installFolder[MAX_PATH];
    if (!ReadInstalledFolder(installFolder, kGame.brand, kGame.title)) {
      ShowWarning(kMessageNotInstalled);
      exitStatus = kExitNotInstalled;
    } else if (MessageBoxA(nullptr, kMessageConfirm, kGame.caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
               IDYES) {
      exitStatus = kExitNotConfirmed;
    } else {
      uint32_t status = InstallPackage(installFolder);
      ShowOutcome(status);
      exitStatus = static_cast<int>(status);
    }
  }
  if (interpreterMutex != nullptr) CloseHandle(interpreterMutex);
  return exitStatus;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  HANDLE ownMutex = CreateMutexA(nullptr, TRUE, kGame.updaterMutex);
  int exitStatus = GetLastError() == 0 ? RunUpdate() : kExitAlreadyRunning;
  if (ownMutex != nullptr) CloseHandle(ownMutex);
  return exitStatus;
}
